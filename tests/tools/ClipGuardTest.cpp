// The clipping guard's measure of the output, against a plain count, for
// blocks of every length and the samples that are not numbers; what it
// writes early and what it writes in the end; the held mix giving back
// every sample's bits in each of its sizes.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <vector>

#include "tools/cadenz/audio/ClipGuard.h"
#include "tools/cadenz/audio/HeldMix.h"

namespace {

struct Discard : CAudioSink {
    void Write(const float*, int64_t) override {}
};

TEST(ClipGuard, MeasuresThePeakAndTheSamplesBeyondFullScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples;
    uint32_t seed = 3;
    for (int i = 0; i < 10007; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples.push_back(static_cast<float>(static_cast<int32_t>(seed) / 2147483648.0 * 1.2));
    }
    samples[5] = nan;
    samples[77] = -1.0f;  // at full scale, not beyond
    samples[78] = std::nextafter(1.0f, 2.0f);
    samples[10004] = -3.5f;  // in the last block

    for (int variant = 0; variant < 6; ++variant) {
        const int channels = 1 + variant % 3;
        if (variant == 3)
            samples[4000] = -inf;
        float peak = 0.0f;
        int64_t beyond = 0;
        Discard sink;
        CClipGuard guard(sink, channels, false);
        const std::size_t frames = samples.size() / channels;
        // Blocks of 1 to 12 frames, then the rest in one.
        std::size_t first = 0;
        for (std::size_t length = 1; first + length <= frames && length <= 12; first += length, ++length)
            guard.Write(samples.data() + first * channels, static_cast<int64_t>(length));
        guard.Write(samples.data() + first * channels, static_cast<int64_t>(frames - first));
        for (std::size_t i = 0; i < frames * channels; ++i) {
            const float magnitude = std::fabs(samples[i]);
            beyond += magnitude > 1.0f ? 1 : 0;
            peak = magnitude > peak ? magnitude : peak;
        }
        const GuardReport report = guard.Finish();
        EXPECT_EQ(report.peak, peak) << variant;
        EXPECT_EQ(report.beyond, beyond) << variant;
        EXPECT_EQ(report.peak, variant < 3 ? 3.5f : inf) << variant;
    }
}

// A file's stand-in: what was written before and after a restart.
struct Recorder : CAudioSink {
    void Write(const float* interleaved, int64_t frames) override
    {
        samples.insert(samples.end(), interleaved, interleaved + frames * channels);
        if (restarts == 0)
            earlyFrames += frames;
    }
    bool CanRestart() const override { return true; }
    void Restart() override
    {
        ++restarts;
        samples.clear();
    }
    int channels = 2;
    std::vector<float> samples;
    int64_t earlyFrames = 0;
    int restarts = 0;
};

std::vector<uint32_t> Bits(const std::vector<float>& samples)
{
    std::vector<uint32_t> bits(samples.size());
    std::memcpy(bits.data(), samples.data(), samples.size() * sizeof(float));
    return bits;
}

// Stereo 16-bit-like music with clicks on top; `clipAt` (a sample index)
// and whatever follows it at 1.5 times full scale, if given.
std::vector<float> Mix(std::size_t samples, std::size_t clipAt)
{
    std::vector<float> mix(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        const int value = static_cast<int>((i * 7919) % 60000) - 30000;
        mix[i] = static_cast<float>(value) / 32768.0f;
        if (i % 4000 < 300)
            mix[i] += 0.01f * static_cast<float>(i % 7);  // a click
        if (i >= clipAt && i % 97 == 0)
            mix[i] = i % 2 ? 1.5f : -1.25f;
    }
    return mix;
}

TEST(ClipGuard, TheEarlyOutputStopsAtTheFirstSampleBeyondFullScale)
{
    struct Case {
        const char* what;
        std::size_t clipAt;
        int inputFormat;
    };
    const std::size_t samples = 2 * 70001;
    const Case cases[] = {
        {"clips mid-block, 16-bit input", 2 * 30011 + 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"clips in the first sample", 0, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
        {"clips at the last frame, 24-bit input", samples - 2, SF_FORMAT_WAV | SF_FORMAT_PCM_24},
        {"clips mid-block, float held", 2 * 50021, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {"never clips", samples, SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> mix = Mix(samples, c.clipAt);
        if (c.clipAt < samples)
            mix[c.clipAt] = -1.75f;  // the peak, and the first sample beyond
        Recorder file;
        CClipGuard guard(file, 2, true, "", c.inputFormat);
        // Blocks of odd lengths, as the stream's last one is.
        for (std::size_t frame = 0, length = 1; frame < samples / 2; frame += length, length = length * 3 + 1)
            guard.Write(mix.data() + 2 * frame, static_cast<int64_t>(std::min(length, samples / 2 - frame)));
        const GuardReport report = guard.Finish();

        std::vector<float> expected = mix;
        if (c.clipAt < samples) {
            EXPECT_EQ(report.peak, 1.75f);
            EXPECT_EQ(file.restarts, 1);
            EXPECT_EQ(file.earlyFrames, static_cast<int64_t>(c.clipAt / 2))
                << "the early output goes up to the frame of the first sample beyond full scale";
            const double gain = GuardGain(report.peak);
            for (float& x : expected)
                x = static_cast<float>(x * gain);
        } else {
            EXPECT_EQ(file.restarts, 0);
            EXPECT_EQ(file.earlyFrames, static_cast<int64_t>(samples / 2));
        }
        EXPECT_TRUE(Bits(file.samples) == Bits(expected)) << "the final output";
    }
}

// Every value a sample can have comes back with its bits, in runs that
// are or are not of the small size, appended and read in pieces of any length.
TEST(HeldMix, GivesBackEveryBitInEachSize)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> mix = Mix(20011, 20011);
    const float odd[] = {-0.0f, nan, -nan, std::numeric_limits<float>::infinity(), 1.0f, -1.0f,
                         1e-40f, 127.0f / 128.0f, -128.0f / 128.0f, 32767.0f / 32768.0f, 3.5f,
                         8388607.0f / 8388608.0f, -8388607.0f / 8388608.0f, 0.5f / 8388608.0f};
    for (std::size_t i = 0; i < std::size(odd); ++i)
        mix[9000 + 613 * i] = odd[i];
    uint32_t payload = 0x7fc01234u;  // a NaN whose bits must survive too
    std::memcpy(&mix[19999], &payload, 4);
    for (std::size_t i = 100; i < 3000; ++i)
        mix[i] = static_cast<float>(static_cast<int>(i % 256) - 128) / 128.0f;  // 8-bit values

    const std::string folder = std::filesystem::temp_directory_path().string();
    for (const int bytes : {1, 2, 3, 4}) {
        SCOPED_TRACE(bytes);
        CHeldMix held(folder, bytes);
        for (std::size_t at = 0, length = 1; at < mix.size(); at += length, length += 37)
            held.Append(mix.data() + at, static_cast<int64_t>(std::min(length, mix.size() - at)));
        held.Rewind();
        std::vector<float> back(mix.size() + 5, 2.0f);
        std::size_t got = 0;
        for (std::size_t length = 1; got < mix.size(); length += 101)
            got += held.Read(back.data() + got, length);
        EXPECT_EQ(got, mix.size());
        EXPECT_EQ(held.Read(back.data() + got, 5), 0u) << "nothing past the end";
        back.resize(mix.size());
        EXPECT_TRUE(Bits(back) == Bits(mix));
    }
}

// Input samples take their own size in the held file; where a click is
// added the sums stay float.
TEST(HeldMix, InputSamplesKeepTheirOwnSize)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    std::vector<float> music(100000);
    for (std::size_t i = 0; i < music.size(); ++i)
        music[i] = static_cast<float>(static_cast<int>((i * 7919) % 65536) - 32768) / 32768.0f;
    std::vector<float> clicked = music;
    for (float& x : clicked)
        x += 0.1f / 3.0f;
    for (const int bytes : {1, 2, 3, 4}) {
        SCOPED_TRACE(bytes);
        CHeldMix plain(folder, bytes), sums(folder, bytes);
        plain.Append(music.data(), static_cast<int64_t>(music.size()));
        sums.Append(clicked.data(), static_cast<int64_t>(clicked.size()));
        plain.Rewind();
        sums.Rewind();
        const double perSample = static_cast<double>(plain.Bytes()) / static_cast<double>(music.size());
        if (bytes == 1)
            EXPECT_GE(perSample, 4.0) << "16-bit values are not all 8-bit ones";
        else
            EXPECT_LT(perSample, bytes + 0.01);
        EXPECT_GE(static_cast<double>(sums.Bytes()) / static_cast<double>(clicked.size()), 4.0);
    }
}

}  // namespace
