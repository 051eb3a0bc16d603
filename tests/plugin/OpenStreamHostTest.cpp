// Stream opening through the exports only, as a host drives them: records
// from CopySettings, a callback serving a WAVE file block by block, and
// the clicks that come out.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "clicks/BankSounds.h"
#include "clicks/MessageCatcher.h"
#include "clicks/WaveFixtures.h"
#include "dsp/CadenzEffect.h"
#include "dsp/CadenzEffectView.h"
#include "plugin/HostStream.h"
#include "support/GoldenOutput.h"
#include "support/TestNoise.h"

namespace {

using namespace cadenz::test;

// Serves a 16-bit WAVE file written by WriteWave, block by block.
class WaveSource {
public:
    // Relies on the plain 44-byte header: the channel count is in bytes 22 and 23, and everything
    // from byte 44 on is taken as samples. A file with further chunks would be misread.
    explicit WaveSource(const std::filesystem::path& path)
    {
        const std::vector<uint8_t> bytes = ReadBytes(path);
        channels = static_cast<uint16_t>(bytes[22] | bytes[23] << 8);
        const std::size_t count = (bytes.size() - 44) / 2;
        // The cast to int16_t brings the sign back: bytes 00 80 make 32768, which becomes -32768
        // and then -1.0.
        for (std::size_t i = 0; i < count; ++i)
            samples.push_back(static_cast<int16_t>(bytes[44 + 2 * i] | bytes[45 + 2 * i] << 8) / 32768.0f);
    }
    std::size_t Frames() const { return samples.size() / channels; }

    // `next` carries the position from call to call. Near the end the callback returns fewer
    // frames than asked for, then 0, which is how the module learns that the source has run out.
    // `data` is a bare pointer, so the source must outlive the run.
    static int32_t CADENZ_CALL CallBack(uintptr_t data, CadenzBufferDescriptor* buffer)
    {
        auto& self = *reinterpret_cast<WaveSource*>(data);
        const std::size_t left = self.Frames() - self.next;
        const auto frames = static_cast<int32_t>(std::min<std::size_t>(left, buffer->m_nFrames));
        const std::size_t listed = static_cast<std::size_t>(buffer->m_Channels.last - buffer->m_Channels.first);
        // Arrays beyond the file's channel count start again at its first channel, so a mono file
        // would fill each listed array with the same samples.
        for (std::size_t c = 0; c < listed; ++c)
            for (int32_t i = 0; i < frames; ++i)
                buffer->m_Channels.first[c][i] = self.samples[(self.next + i) * self.channels + c % self.channels];
        self.next += static_cast<std::size_t>(frames);
        ++self.calls;
        return frames;
    }

    uint16_t channels = 0;
    std::vector<float> samples;  // interleaved
    std::size_t next = 0;
    int calls = 0;
};

// 120 BPM of short decaying bursts over a quiet bed, made with integer
// noise and multiplications only, so that both builds write the same file.
std::vector<double> PulseTrain(uint32_t rate, double seconds, std::vector<double>& pulses)
{
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<double> out(frames * 2);
    // One generator serves the bed first and then the bursts. Changing the number or order of
    // draws changes the file, and with it the golden outputs.
    Noise noise(12345);
    auto next = [&noise] { return noise.Next(); };
    for (std::size_t i = 0; i < frames; ++i)
        out[2 * i] = out[2 * i + 1] = 0.01 * next();
    // At 44100 Hz the bursts stand 22050 frames apart, starting at frame 11025, so the pulses are
    // at 0.25 s, 0.75 s and so on.
    const std::size_t period = rate / 2;
    for (std::size_t at = rate / 4; at < frames; at += period) {
        pulses.push_back(static_cast<double>(at) / rate);
        double env = 0.8;
        // A burst lasts 50 ms, 2205 samples at 44100 Hz, by which time the envelope has dropped
        // from 0.8 to about 0.001. Its end leaves no step that could pass for another onset.
        for (std::size_t k = 0; k < rate / 20 && at + k < frames; ++k, env *= 0.997) {
            // A triangle of 490 samples, 90 Hz at 44100 Hz: k = 0 gives -1, k = 245 gives 245 /
            // 122.5 - 1 = 1, and then it falls again. The remainder stays below 490, so the
            // unsigned subtraction cannot wrap.
            const double tri = (k % 490 < 245 ? k % 490 : 490 - k % 490) / 122.5 - 1.0;
            const double v = env * (0.6 * tri + 0.4 * next());
            out[2 * (at + k)] += v;
            out[2 * (at + k) + 1] += v;
        }
    }
    return out;
}

class OpenStreamHost : public HostStreamTest {
protected:
    // A module record copied from `fields`.
    CadenzSettings* Record(const CadenzSettings& fields)
    {
        // The test owns the record it gets back and gives it up with freeSettings.
        CadenzSettings* record = nullptr;
        EXPECT_EQ(copySettings(&record, &fields), 1);
        return record;
    }
    static CadenzSettings Fields(int32_t mode = 0, int32_t presetUse = 10)
    {
        CadenzSettings s;
        // Clears the file name and the Effect pointer too. Tests that copy in a file name without
        // a terminator count on the zeros behind it.
        std::memset(&s, 0, sizeof s);
        s.ClickVolume = 1.0;
        s.Quality = 1.0;
        s.Mode = mode;
        s.PresetUse = presetUse;
        return s;
    }
    static CadenzStreamInfo Format(uint16_t channels, uint32_t rate = 44100)
    {
        CadenzStreamInfo info{};
        info.wFormatTag = 1;
        info.nChannels = channels;
        info.nSamplesPerSec = rate;
        return info;
    }
    static const CCadenzEffect& Effect(const CadenzSettings& record)
    {
        // `Effect` is a void pointer to the CBaseEffect part, so the cast has to go through that
        // type first; going straight to CCadenzEffect would be wrong if the base did not stand at
        // its start. Valid only while the stream is open, as closing sets the pointer to null.
        return *static_cast<const CCadenzEffect*>(static_cast<const CBaseEffect*>(record.Effect));
    }

    // Runs the whole source through an opened record in host blocks of
    // `block` frames; returns the output, one array per channel.
    std::vector<std::vector<float>> Run(CadenzSettings* record, WaveSource& source,
                                        uint16_t channels, int32_t block = 4096)
    {
        // Starts where the source stands, so each run needs a fresh WaveSource; a used one would
        // deliver nothing.
        return RunStream(record, &WaveSource::CallBack, reinterpret_cast<uintptr_t>(&source),
                         channels, block);
    }

    TempFolder folder;
};

TEST_F(OpenStreamHost, OpensOnAnyChannelCountAndTellsStereoApart)
{
    const struct {
        uint16_t channels;
        int32_t notStereo;
    } cases[] = {{1, 1}, {2, 0}, {6, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        CadenzSettings* record = Record(Fields());
        // Neither 0 nor 1, so the check below passes only if openStream writes the field, for
        // stereo as well.
        record->NotStereo = 7;
        const CadenzStreamInfo format = Format(c.channels, 48000);
        // Success is 0 here, while copySettings, setStreamCallBack and closeStream report it with
        // 1.
        ASSERT_EQ(openStream(record, &format), 0);
        EXPECT_EQ(record->NotStereo, c.notStereo);
        ASSERT_NE(record->Effect, nullptr);
        EXPECT_EQ(Effect(*record).m_nChannels, c.channels);
        EXPECT_EQ(Effect(*record).m_nSampleRate, 48000u);
        // The stream runs at 48000 Hz, yet the click keeps the bank entry's number of samples.
        EXPECT_EQ(CCadenzEffectView(Effect(*record)).ClickLength(), kBank[10].samples);
        EXPECT_EQ(closeStream(record), 1);
        EXPECT_EQ(record->Effect, nullptr);
        freeSettings(record);
    }
}

// `nQuality` is the clamped quality times 100 with the fraction dropped, and `interval` is 0.04 s
// divided by the clamped quality.
struct QualityCase {
    double quality;
    int32_t nQuality;
    double interval;
};

std::ostream& operator<<(std::ostream& os, const QualityCase& q)
{
    return os << "Quality " << q.quality;
}

// OpenStreamHost already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class OpenStreamQuality : public OpenStreamHost, public ::testing::WithParamInterface<QualityCase> {};

// Quality sets the analysis size and the update interval; values outside
// 1.0 to 2.0 are clamped and NaN counts as 1.0.
TEST_P(OpenStreamQuality, DerivesAnalysisSizeAndInterval)
{
    const QualityCase q = GetParam();
    CadenzSettings fields = Fields();
    fields.Quality = q.quality;
    // 0.375 is exact in binary, so it can be compared with EXPECT_EQ after its way through the
    // record.
    fields.ClickVolume = 0.375;
    fields.FreqModulation = 1;
    CadenzSettings* record = Record(fields);
    const CadenzStreamInfo format = Format(2);
    ASSERT_EQ(openStream(record, &format), 0);
    const CCadenzEffect& effect = Effect(*record);
    EXPECT_EQ(effect.m_nQuality, q.nQuality);
    EXPECT_NEAR(effect.m_dUpdateInterval, q.interval, 1e-15);
    EXPECT_EQ(effect.m_dClickVolume, 0.375);
    EXPECT_EQ(effect.m_bFreqModulation, 1);
    freeSettings(record);  // closes the stream too
}

constexpr double kInf = std::numeric_limits<double>::infinity();

// The interval comes from the quality itself and not from the whole number: 1.999 gives 199, but
// 0.04 / 1.999 = 0.02001, where 199 would give 0.0201. Values out of range land on the limits, so
// 0.5 behaves as 1.0 and 2.5 as 2.0.
INSTANTIATE_TEST_SUITE_P(Qualities, OpenStreamQuality, ::testing::Values(
    QualityCase{1.5, 150, 0.026666666666666667},
    QualityCase{1.000015259254738, 100, 0.039999389639124},
    QualityCase{1.999, 199, 0.020010005002501251},
    QualityCase{1.0, 100, 0.04},
    QualityCase{2.0, 200, 0.02},
    QualityCase{0.5, 100, 0.04},
    QualityCase{0.0, 100, 0.04},
    QualityCase{-3.0, 100, 0.04},
    QualityCase{2.5, 200, 0.02},
    QualityCase{kInf, 200, 0.02},
    QualityCase{-kInf, 100, 0.04},
    QualityCase{std::numeric_limits<double>::quiet_NaN(), 100, 0.04}));

// Where the output differs from the input: each click's start frame, and
// the difference laid over the click's samples.
struct ClickTrack {
    std::vector<std::size_t> starts;
    double worst = 0.0;       // largest |difference - expected click|
    // Starts true and stays false after the first sample in which a channel's difference departs
    // from channel 0's.
    bool channelsAgree = true;
};

ClickTrack FindClicks(const std::vector<std::vector<float>>& out, const WaveSource& in,
                      const std::vector<double>& click)
{
    ClickTrack track;
    std::size_t lead = 0;  // the click's leading zero samples
    // Leading zeros leave no trace in the output, so the first visible difference comes `lead`
    // frames after the click's true start. With three zeros, a difference first seen at frame 1003
    // means a start at 1000.
    while (lead < click.size() && static_cast<float>(click[lead]) == 0.0f)
        ++lead;
    const std::size_t frames = out[0].size();
    std::vector<float> diff(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        // `out` may hold no more frames than the source, since both are read at the same index.
        diff[i] = out[0][i] - in.samples[i * in.channels];
        for (std::size_t c = 1; c < out.size(); ++c)
            track.channelsAgree &= out[c][i] - in.samples[i * in.channels + c % in.channels] == diff[i];
    }
    for (std::size_t i = 0; i < frames; ++i) {
        if (diff[i] == 0.0f)
            continue;
        const std::size_t start = i - lead;
        track.starts.push_back(start);
        std::size_t k = 0;
        // A click cut off by the end of the output is compared as far as it goes.
        for (; k < click.size() && start + k < frames; ++k)
            track.worst = std::max(track.worst, std::fabs(diff[start + k] - click[k]));
        // Together with the loop's ++i this resumes at the first frame after the click: a start at
        // 1000 and 400 samples set i to 1399, and the search goes on at 1400. Without the jump
        // each nonzero sample would count as a click of its own.
        i = start + k - 1;
    }
    return track;
}

// Twenty seconds in blocks of 1 024 frames (23 ms) keep each fixture small.
constexpr std::size_t kHostGoldenBlock = 1024;

struct Chosen {
    int32_t presetUse;
    double volume;
};

std::ostream& operator<<(std::ostream& os, const Chosen& c)
{
    return os << "sound " << c.presetUse << " at volume " << c.volume;
}

class OpenStreamClicks : public OpenStreamHost, public ::testing::WithParamInterface<Chosen> {};

// The chosen built-in sound, scaled by the volume, sits on the pulses once
// the analysis has settled, the same on every channel.
TEST_P(OpenStreamClicks, ChosenSoundLandsOnThePulses)
{
    const Chosen chosen = GetParam();
    std::vector<double> pulses;
    WriteWave(folder / "pulses.wav", 44100, 2, PulseTrain(44100, 20.0, pulses));
    WaveSource source(folder / "pulses.wav");

    CadenzSettings fields = Fields(0, chosen.presetUse);
    fields.ClickVolume = chosen.volume;
    CadenzSettings* record = Record(fields);
    const CadenzStreamInfo format = Format(2);
    ASSERT_EQ(openStream(record, &format), 0);
    const auto out = Run(record, source, 2);
    // FindClicks reads source and output side by side, so their lengths have to agree first.
    ASSERT_EQ(out[0].size(), source.Frames());
    // 20 s are 882000 frames, which take 216 calls at 4096 frames each; far fewer would mean the
    // source was not read block by block.
    EXPECT_GT(source.calls, 200);

    const SoundFile sound(chosen.presetUse);
    std::vector<double> click(sound.dataSize);
    // The 8-bit samples rest at 127, which maps to 0. At volume 0.5 a sample of 255 becomes 128 /
    // 128 * 0.5 = 0.5.
    for (uint32_t k = 0; k < sound.dataSize; ++k)
        click[k] = static_cast<float>((sound.Sample(k) - 127) / 128.0 * chosen.volume);
    const ClickTrack track = FindClicks(out, source, click);
    EXPECT_TRUE(track.channelsAgree);
    // Adding the click to a float sample and subtracting the sample again leaves a rounding error,
    // hence a small tolerance instead of equality.
    EXPECT_LT(track.worst, 1e-6);
    ASSERT_GT(track.starts.size(), 20u);
    for (std::size_t s : track.starts) {
        const double t = static_cast<double>(s) / 44100;
        // Clicks from the first 8 s are not held to the pulses, though they still count in the
        // checks above and in the fingerprint.
        if (t < 8.0)
            continue;
        // This looks only from clicks to pulses. A left-out click shows in the count, where 20 s
        // hold 40 pulses, or in the golden comparison.
        double nearest = 1e9;
        for (double p : pulses)
            nearest = std::min(nearest, std::fabs(t - p));
        EXPECT_LT(nearest, 0.03) << "click at " << t << " s";
    }
    const std::vector<int64_t> starts(track.starts.begin(), track.starts.end());
    // An empty string means a match; otherwise the text ends up in the failure. The fixture is
    // named after the sound alone, so two cases with the same sound and different volumes would
    // collide.
    EXPECT_EQ(CompareWithGolden("sound-" + std::to_string(chosen.presetUse),
                                Fingerprint(out, starts, kHostGoldenBlock)),
              "");
    closeStream(record);
    freeSettings(record);
}

// The golden outputs (tests/fixtures/golden/sound-N.txt) were taken from
// the native build; the win32 build must give the same bits. A deliberate
// change of the analysis or of these sounds changes them: the failure says
// where, and writes the new fingerprint.
INSTANTIATE_TEST_SUITE_P(Sounds, OpenStreamClicks, ::testing::Values(
    Chosen{10, 1.0},    // "Castanets"
    Chosen{39, 0.5},    // "Rim Shot"
    Chosen{4, 0.75}));  // "Bass Drum"

TEST_F(OpenStreamHost, ExternalFileBecomesTheClick)
{
    std::vector<double> ramp(400);
    // The ramp rises from 0.001 to 0.4 with no two samples alike and none at zero, so a shifted or
    // shortened click cannot pass for the right one.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = 0.001 * static_cast<double>(i + 1);
    WriteWave(folder / "ramp.wav", 44100, 1, ramp);
    std::vector<double> pulses;
    WriteWave(folder / "pulses.wav", 44100, 2, PulseTrain(44100, 15.0, pulses));
    WaveSource source(folder / "pulses.wav");

    CadenzSettings fields = Fields(1, 10);
    const CadenzString name = ToCadenz(folder / "ramp.wav");
    // Copies no terminator: the rest of the field is already zero. The path has to be shorter than
    // the field.
    std::copy(name.begin(), name.end(), fields.ClickFileName);
    CadenzSettings* record = Record(fields);
    const CadenzStreamInfo format = Format(2);
    ASSERT_EQ(openStream(record, &format), 0);
    EXPECT_EQ(CCadenzEffectView(Effect(*record)).ClickLength(), 400);
    // 661500 frames in blocks of 10000 end with a short block of 1500, which stops the loop.
    const auto out = Run(record, source, 2, 10000);

    std::vector<double> click(ramp.size());
    // The file stores 16-bit values, so the ramp itself could be off by about 1.5e-5, more than
    // the 1e-6 allowed below. The expected click is therefore put through Pcm16Value.
    for (std::size_t i = 0; i < ramp.size(); ++i)
        click[i] = static_cast<float>(Pcm16Value(ramp[i]));
    const ClickTrack track = FindClicks(out, source, click);
    EXPECT_GT(track.starts.size(), 10u);
    EXPECT_LT(track.worst, 1e-6);
    freeSettings(record);
}

// A click file that cannot serve: the user is told why, the stream opens
// all the same and its output is its input, bit for bit.
TEST_F(OpenStreamHost, UnreadableFileOpensASilentStream)
{
    // A missing file and one that is not audio give the same message; only a valid file with no
    // samples is told apart.
    const struct {
        const char* what;
        const char* file;
        const char* message;
    } cases[] = {
        {"missing", "none.wav", "Could not open specified waveform file!"},
        {"not audio", "text.wav", "Could not open specified waveform file!"},
        {"empty", "empty.wav", "File is empty!"},
    };
    WriteText(folder / "text.wav", "These are not the samples you are looking for.\n");
    WriteWave(folder / "empty.wav", 44100, 1, {});
    std::vector<double> pulses;
    WriteWave(folder / "pulses.wav", 44100, 2, PulseTrain(44100, 12.0, pulses));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WaveSource source(folder / "pulses.wav");
        CadenzSettings fields = Fields(1, 10);
        const CadenzString name = ToCadenz(folder / c.file);
        std::copy(name.begin(), name.end(), fields.ClickFileName);
        CadenzSettings* record = Record(fields);
        const CadenzStreamInfo format = Format(2);
        {
            // The catcher lives just for the opening, and the whole list is compared, so a second
            // message would fail as well.
            MessageCatcher catcher;
            ASSERT_EQ(openStream(record, &format), 0);
            EXPECT_EQ(catcher.Messages(), std::vector<std::string>{c.message});
        }
        ASSERT_NE(record->Effect, nullptr);
        const auto out = Run(record, source, 2);
        ASSERT_EQ(out[0].size(), source.Frames());
        for (std::size_t i = 0; i < source.Frames(); ++i) {
            // Comparing bytes is stricter than ==, which takes -0.0 for 0.0. ASSERT stops at the
            // first bad frame instead of reporting up to 529200 of them.
            ASSERT_EQ(std::memcmp(&out[0][i], &source.samples[2 * i], 4), 0) << i;
            ASSERT_EQ(std::memcmp(&out[1][i], &source.samples[2 * i + 1], 4), 0) << i;
        }
        freeSettings(record);
    }
}

// A built-in index without a sound keeps the silent click, and the user is
// told nothing.
TEST_F(OpenStreamHost, IndicesWithoutASoundKeepTheSilentClick)
{
    for (int32_t index : {-1, 50, -31827}) {
        SCOPED_TRACE(index);
        CadenzSettings* record = Record(Fields(0, index));
        const CadenzStreamInfo format = Format(2);
        {
            MessageCatcher catcher;
            ASSERT_EQ(openStream(record, &format), 0);
            EXPECT_TRUE(catcher.Messages().empty());
        }
        // The view is made after openStream, because Effect() follows the pointer that opening
        // fills in.
        const CCadenzEffectView effect(Effect(*record));
        // The silent click is a real buffer of 2000 zeros and not an absent one, so it has a
        // length and samples to read.
        ASSERT_EQ(effect.ClickLength(), 2000);
        for (int k = 0; k < 2000; ++k)
            ASSERT_EQ(effect.Click()[k], 0.0) << k;
        freeSettings(record);
    }
}

}  // namespace
