// The tool's stream on threads and inline against the same stream with the
// effect's own one-thread form: the same output bytes, beats and overview,
// for every setting, file type and output (guarded, the click alone); a
// failing write ends the run with its error.
#include <sndfile.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "clicks/ClickBank.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/ClickOnly.h"
#include "tools/cadenz/audio/ClipGuard.h"
#include "tools/cadenz/output/OutputFile.h"
#include "tools/cadenz/run/StreamDriver.h"
#include "tools/cadenz/output/TempFiles.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

namespace fs = std::filesystem;

// Brace lists in the tests fill these by position: {1.5, 2.0, 22, true} means quality 1.5, volume
// 2.0, sound 22, with modulation. An empty {} takes the defaults, and swapping quality with volume
// here would change the cases without a compile error.
struct Settings {
    double quality = 2.0;
    double volume = 1.0;
    int sound = 0;
    bool modulation = true;
};

// What the stream writes into, as the tool's options put it together.
enum class ESink { Writer, Guarded, ClickOnly };

// The type joins libsndfile's container and sample encoding in one value, such as WAV with 16-bit
// PCM. The extension goes into the names of the input and of the outputs made from it.
struct Format {
    int type;
    int channels;
    int rate;
    const char* extension;
};

// Drums on a bass line under noise, loud enough in places to clip a click
// on top; the same bits on every run.
std::vector<float> Groove(const Format& f, double seconds)
{
    // At 44100 Hz, 20 seconds are 882000 frames, which in stereo makes 1764000 interleaved floats.
    const std::size_t frames = static_cast<std::size_t>(seconds * f.rate);
    std::vector<float> out(frames * f.channels);
    uint32_t seed = 7;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / f.rate;
        // Unsigned arithmetic wraps at 2^32, so the sequence repeats exactly from the fixed seed.
        // It steps once per frame, which gives all channels the same noise.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits run from 0 to 16777215; dividing by 8388608 and taking off 1 maps them
        // to -1.0 up to just under 1.0.
        const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        // A kick every 0.48 seconds is 125 BPM. The hat comes twice as often, on the kick and
        // halfway between, for 15 ms.
        const double beat = std::fmod(t, 0.48);
        const double kick = std::exp(-beat * 25) * std::sin(2 * M_PI * 60 * beat);
        const double hat = std::fmod(t, 0.24) < 0.015 ? 0.3 * noise : 0.0;
        const double bass = 0.25 * std::sin(2 * M_PI * 82.4 * t);
        // The bass is scaled by channel, half in the first and full in the second for stereo, so
        // swapped channels would show in the compared bytes.
        for (int c = 0; c < f.channels; ++c)
            out[i * f.channels + c] = static_cast<float>(0.8 * kick + hat + bass * (c + 1) / f.channels + 0.02 * noise);
    }
    return out;
}

// Returns void because ASSERT_NE needs that. A failed open ends this helper but not the test that
// called it.
void WriteInput(const std::string& path, const Format& f, const std::vector<float>& samples)
{
    SF_INFO info{};
    info.samplerate = f.rate;
    info.channels = f.channels;
    info.format = f.type;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // The groove can pass full scale: the kick's first crest is about 0.72, and hat, bass and
    // noise can add 0.3, 0.25 and 0.02, giving 1.29. Clipping holds such samples at the limit in
    // integer files instead of letting them wrap round.
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    // sf_writef_float counts frames, not single samples, so the interleaved length is divided by
    // the channels.
    const auto frames = static_cast<sf_count_t>(samples.size() / f.channels);
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames) << sf_strerror(file);
    sf_close(file);
}

// The file's bytes; for float samples, whose PEAK chunk libsndfile stamps
// with the time of writing, the bytes of the samples.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    // Integer encodings, and files libsndfile cannot open, are compared whole, header included. A
    // missing file gives an empty string.
    if (file == nullptr || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT) {
        if (file != nullptr)
            sf_close(file);
        return bytes;
    }
    // For float files the header drops out of the comparison and the decoded samples stand in for
    // the file, as raw memory.
    std::vector<float> samples(static_cast<std::size_t>(info.frames) * info.channels);
    sf_readf_float(file, samples.data(), info.frames);
    sf_close(file);
    return {reinterpret_cast<const char*>(samples.data()), samples.size() * sizeof(float)};
}

constexpr EStreamSchedule kSchedules[] = {EStreamSchedule::OneThread, EStreamSchedule::Threads,
                                         EStreamSchedule::Inline};

const char* Named(EStreamSchedule schedule)
{
    return schedule == EStreamSchedule::Threads ? "threads"
           : schedule == EStreamSchedule::Inline ? "inline"
                                                 : "one thread";
}

struct Outcome {
    std::string bytes;
    std::vector<BeatMark> beats;
    std::vector<float> overview;  // the extremes of every tenth of a second
};

// Sends the input through RunStream into the chosen sink, then gathers what the tests compare.
// Schedules can be compared because reader, sinks and click are built anew for each call.
Outcome RunOnce(const std::string& input, const std::string& output, const Settings& s,
                ESink sink, EStreamSchedule schedule, bool clicks = true)
{
    CTempFiles temps;
    CAudioReader reader(input);
    Outcome run;
    {
        COutputFile file(ClassifyOutput(output), temps);
        CAudioWriter writer(file, reader.Format());
        // Guard and click-only sink are both built over the same writer in every run, but just the
        // one picked as target is handed to the stream.
        CClipGuard guard(writer, reader.Format().channels, sink == ESink::Guarded);
        CClickOnly clickOnly(writer, reader.Format().channels);
        // The three sinks are different classes; the casts give the conditional one common type,
        // so target refers to the chosen object itself.
        CAudioSink& target = sink == ESink::Writer    ? static_cast<CAudioSink&>(writer)
                             : sink == ESink::Guarded ? static_cast<CAudioSink&>(guard)
                                                      : clickOnly;
        CProcessorConfig config;
        config.quality = s.quality;
        config.volume = s.volume;
        config.freqModulation = s.modulation ? 1 : 0;
        ClickSamples click = LoadBuiltInClick(s.sound);
        // The samples are moved into the configuration, which owns them from here on; the click is
        // loaded afresh for each run.
        config.click = CProcessorClick::Owned(std::move(click.samples), click.count);
        StreamOutcome outcome =
            RunStream(reader, target, std::move(config), nullptr, {true, schedule, clicks});
        // Order matters: the guard sits in front of the writer, so it finishes while the writer is
        // still open, and the file is committed after the writer is done.
        guard.Finish();
        writer.Finish();
        file.Commit();
        run.beats = outcome.beats;
        // A tenth of a second is 4410 frames at 44100 Hz and 2205 at 22050 Hz. Low and high are
        // stored in turn, and the last range may reach past the end.
        const int64_t tenth = reader.Format().sampleRate / 10;
        for (int64_t at = 0; at < outcome.overview.Frames(); at += tenth) {
            const CWaveOverview::Range r = outcome.overview.Extremes(at, at + tenth);
            run.overview.push_back(r.low);
            run.overview.push_back(r.high);
        }
    }
    // Read after the inner scope has closed, when the writer and the output file are gone and the
    // commit is done.
    run.bytes = Bytes(output);
    return run;
}

class StreamPipelineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running side by side out of each other's directory.
        m_dir = (fs::temp_directory_path() / ("cadenz-stream-" + std::to_string(::getpid()))).string();
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

TEST_F(StreamPipelineTest, ThreadsAndInlineWriteTheBytesAndFindTheBeatsOfOneThread)
{
    const Format wav16{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, "wav"};
    const Format float48{SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 48000, "wav"};
    const Format aiff24{SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 3, 22050, "aiff"};
    const Format flac{SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 44100, "flac"};
    struct Case {
        const char* name;
        Format format;
        double seconds;
        Settings settings;
        ESink sink;
    } cases[] = {
        {"16-bit stereo, the defaults", wav16, 30.0, {}, ESink::Guarded},
        {"no guard", wav16, 20.0, {}, ESink::Writer},
        {"the click alone", wav16, 20.0, {}, ESink::ClickOnly},
        {"quality 1.0, no modulation", wav16, 20.0, {1.0, 1.0, 3, false}, ESink::Guarded},
        {"quality 1.5, loud clicks that clip", wav16, 20.0, {1.5, 2.0, 22, true}, ESink::Writer},
        {"silent clicks", wav16, 12.0, {2.0, 0.0, 0, true}, ESink::Guarded},
        {"float mono at 48 kHz", float48, 20.0, {1.25, 0.7, 10, true}, ESink::Writer},
        {"24-bit, three channels, 22 kHz", aiff24, 16.0, {2.0, 1.0, 5, false}, ESink::ClickOnly},
        {"FLAC", flac, 16.0, {2.0, 0.5, 40, true}, ESink::Guarded},
        {"shorter than a block", wav16, 0.3, {}, ESink::Guarded},
    };
    for (const Case& c : cases) {
        // Cases with the same extension reuse these file names. Each overwrites the last, which is
        // harmless because RunOnce has already copied the bytes into its Outcome.
        const std::string input = Path(std::string("in.") + c.format.extension);
        WriteInput(input, c.format, Groove(c.format, c.seconds));
        const Outcome one = RunOnce(input, Path(std::string("one.") + c.format.extension), c.settings, c.sink,
                                    EStreamSchedule::OneThread);
        // Without this, two runs that both wrote nothing would compare as equal.
        ASSERT_FALSE(one.bytes.empty()) << c.name;
        // Likewise, matching empty beat lists would prove nothing. The 0.3 second case is exempt,
        // being too short to hold more than one kick.
        if (c.seconds > 10.0) {
            EXPECT_GT(one.beats.size(), 5u) << c.name << ": a fixture with beats";
        }
        for (const auto& [what, schedule] : {std::pair{"threads", EStreamSchedule::Threads},
                                             std::pair{"inline", EStreamSchedule::Inline}}) {
            SCOPED_TRACE(what);
            const Outcome run = RunOnce(input, Path(std::string(what) + "." + c.format.extension), c.settings,
                                        c.sink, schedule);
            // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes: 30 seconds
            // of 16-bit stereo are about 5.3 MB.
            EXPECT_TRUE(one.bytes == run.bytes) << c.name;
            ASSERT_EQ(run.beats.size(), one.beats.size()) << c.name;
            for (std::size_t i = 0; i < one.beats.size(); ++i) {
                // Times and tempos are compared exactly, with no tolerance, since the schedules
                // must do the same arithmetic in the same order.
                EXPECT_EQ(run.beats[i].time, one.beats[i].time) << c.name << " beat " << i;
                EXPECT_EQ(run.beats[i].tempo, one.beats[i].tempo) << c.name << " beat " << i;
            }
            EXPECT_TRUE(run.overview == one.overview) << c.name << ": the overview";
        }
    }
}

// --no-audio plays no click: the clicks never reach the analysis, so the
// beats are the same bits, and what comes out is the input as it went in.
TEST_F(StreamPipelineTest, WithoutClicksTheBeatsAreTheSameBits)
{
    const Format wav16{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, "wav"};
    const std::string input = Path("in.wav");
    WriteInput(input, wav16, Groove(wav16, 25.0));
    // The input is 16-bit, so this is the whole file, and the silent run must reproduce its header
    // as well as its samples.
    const std::string inputBytes = Bytes(input);
    // Loud clicks with the modulation filter: the most a click can do.
    const Settings loud{2.0, 2.0, 22, true};
    for (const EStreamSchedule schedule : kSchedules) {
        SCOPED_TRACE(Named(schedule));
        const Outcome clicked = RunOnce(input, Path("clicked.wav"), loud, ESink::Writer, schedule);
        const Outcome silent = RunOnce(input, Path("silent.wav"), loud, ESink::Writer, schedule, false);
        ASSERT_GT(clicked.beats.size(), 5u);
        // Shows that the clicks really changed the audio; otherwise the equal beats below would
        // say nothing about their influence.
        EXPECT_FALSE(clicked.bytes == inputBytes) << "the clicks are heard";
        EXPECT_TRUE(silent.bytes == inputBytes) << "no click is played";
        ASSERT_EQ(silent.beats.size(), clicked.beats.size());
        for (std::size_t i = 0; i < clicked.beats.size(); ++i) {
            EXPECT_EQ(silent.beats[i].time, clicked.beats[i].time) << "beat " << i;
            EXPECT_EQ(silent.beats[i].tempo, clicked.beats[i].tempo) << "beat " << i;
        }
    }
}

// A disk that fills up mid-run: the write's error comes out of the run on
// threads and inline, as it does on one thread, and every thread has ended.
TEST_F(StreamPipelineTest, AFailingWriteEndsTheRunWithItsError)
{
    const Format wav16{SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, "wav"};
    const std::string input = Path("in.wav");
    WriteInput(input, wav16, Groove(wav16, 20.0));
    for (const EStreamSchedule schedule : kSchedules) {
        SCOPED_TRACE(Named(schedule));
        // The reader is used up by a run, so each schedule gets a new one, with its own output and
        // temporary files.
        CTempFiles temps;
        CAudioReader reader(input);
        // On Linux, writes to /dev/full fail as if no space were left, so no real disk has to be
        // filled.
        COutputFile full(ClassifyOutput("/dev/full"), temps);
        AudioFormat raw = reader.Format();  // a device takes a stream of samples
        raw.format = SF_FORMAT_RAW | SF_FORMAT_PCM_16;
        CAudioWriter writer(full, raw);
        // Finish is inside the try as well, because the error may surface only when the last data
        // is written. Catching it here also shows that it reached the calling thread: an exception
        // escaping a thread's own function would end the process.
        try {
            CProcessorConfig config;
            config.quality = 2.0;
            RunStream(reader, writer, std::move(config), nullptr, {false, schedule});
            writer.Finish();
            ADD_FAILURE() << "no error writing to /dev/full";
        } catch (const CToolError& e) {
            EXPECT_NE(std::string(e.what()).find("/dev/full"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
