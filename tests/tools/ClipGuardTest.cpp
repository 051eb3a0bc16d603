// The clipping guard's measure of the output, against a plain count, for
// blocks of every length and the samples that are not numbers; what it
// writes early and what it writes in the end; the held mix giving back
// every sample's bits in each of its sizes, and the runs that were their
// input coming back from the input read again.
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
#include "tools/cadenz/cli/ToolError.h"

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

// Stereo 16-bit-like music, the input of Mix.
std::vector<float> Music(std::size_t samples)
{
    std::vector<float> music(samples);
    for (std::size_t i = 0; i < samples; ++i)
        music[i] = static_cast<float>(static_cast<int>((i * 7919) % 60000) - 30000) / 32768.0f;
    return music;
}

// Music with a click every `clickEvery` samples on top; `clipAt` (a sample
// index) and whatever follows it at 1.5 times full scale, if given.
std::vector<float> Mix(std::size_t samples, std::size_t clipAt, std::size_t clickEvery = 4000)
{
    std::vector<float> mix = Music(samples);
    for (std::size_t i = 0; i < samples; ++i) {
        if (i % clickEvery < 300)
            mix[i] += 0.01f * static_cast<float>(1 + i % 7);  // a click
        if (i >= clipAt && i % 97 == 0)
            mix[i] = i % 2 ? 1.5f : -1.25f;
    }
    return mix;
}

// The input as it would be read again from its file.
struct VectorInput : CDrySource {
    explicit VectorInput(std::vector<float> input) : samples(std::move(input)) {}
    void Rewind() override
    {
        Check();
        ++rewinds;
        at = 0;
    }
    std::size_t Read(float* out, std::size_t n) override
    {
        n = std::min(n, samples.size() - at);
        std::copy_n(samples.data() + at, n, out);
        at += n;
        return n;
    }
    void Check() override
    {
        if (changed)
            throw FileError("input.wav", "changed while it was being read");
    }
    std::vector<float> samples;
    std::size_t at = 0;
    int rewinds = 0;
    bool changed = false;
};

template <class Case, std::size_t N>
std::vector<std::pair<Case, bool>> Pairs(const Case (&cases)[N])
{
    std::vector<std::pair<Case, bool>> pairs;
    for (const Case& c : cases)
        for (const bool flag : {false, true})
            pairs.emplace_back(c, flag);
    return pairs;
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
    for (const auto& [c, readAgain] : Pairs(cases)) {
        SCOPED_TRACE(c.what);
        SCOPED_TRACE(readAgain ? "the input read again" : "the input not kept");
        std::vector<float> mix = Mix(samples, c.clipAt);
        if (c.clipAt < samples)
            mix[c.clipAt] = -1.75f;  // the peak, and the first sample beyond
        Recorder file;
        VectorInput input(Music(samples));
        CClipGuard guard(file, 2, true, "", c.inputFormat, readAgain ? &input : nullptr);
        EXPECT_EQ(guard.WantsDry(), readAgain);
        // Blocks of odd lengths, as the stream's last one is; the input
        // runs a block ahead of its mix, as a stream's delay has it.
        const int64_t frames = static_cast<int64_t>(samples / 2);
        int64_t dry = 0;
        for (int64_t frame = 0, length = 1; frame < frames; frame += length, length = length * 3 + 1) {
            const int64_t n = std::min(length, frames - frame);
            const int64_t ahead = std::min(frame + 2 * n, frames) - dry;
            guard.Dry(input.samples.data() + 2 * dry, ahead);
            dry += ahead;
            guard.Write(mix.data() + 2 * frame, n);
        }
        const GuardReport report = guard.Finish();
        EXPECT_EQ(input.rewinds, readAgain && c.clipAt < samples ? 1 : 0);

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

namespace {

// Where the mix is its input, the held file keeps a tag, and the samples
// come back from the input read again, in step with the runs that were
// kept; samples that came with no input are kept, whatever they are.
TEST(HeldMix, RunsThatAreTheirInputComeBackFromIt)
{
    struct Case {
        const char* what;
        int bytes;
        std::size_t withInput;  // samples appended with their input, the rest without
    };
    const std::size_t samples = 2 * 150001;
    const Case cases[] = {
        {"16-bit, all with their input", 2, samples},
        {"float, all with their input", 4, samples},
        {"24-bit, the input ends mid-run", 3, 2 * 90001 + 1},
        {"16-bit, no input at all", 2, 0},
    };
    const std::string folder = std::filesystem::temp_directory_path().string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VectorInput input(Music(samples));
        // Values the small size has no room for, and bits that only a
        // plain copy keeps, where the mix is the input.
        input.samples[1001] = -0.0f;
        input.samples[70003] = std::numeric_limits<float>::quiet_NaN();
        input.samples[140001] = 1e-40f;
        std::vector<float> mix = Mix(samples, samples, 20000);
        for (const std::size_t i : {1001, 70003, 140001})
            mix[i] = input.samples[i];
        CHeldMix held(folder, c.bytes, &input);
        for (std::size_t at = 0, length = 1; at < samples; at += length, length += 53) {
            const std::size_t n = std::min(length, samples - at);
            const std::size_t known = at < c.withInput ? std::min(n, c.withInput - at) : 0;
            held.Append(mix.data() + at, static_cast<int64_t>(known), input.samples.data() + at);
            held.Append(mix.data() + at + known, static_cast<int64_t>(n - known));
        }
        held.Rewind();
        std::vector<float> back(samples);
        std::size_t got = 0;
        for (std::size_t length = 1; got < samples; length += 211)
            got += held.Read(back.data() + got, length);
        EXPECT_EQ(got, samples);
        EXPECT_TRUE(Bits(back) == Bits(mix));
        EXPECT_EQ(input.rewinds, c.withInput > 0 ? 1 : 0) << "an input none of the mix needs is not read";
        EXPECT_EQ(input.at, c.withInput) << "the input is read as far as it came with the mix";
        const double perSample = static_cast<double>(held.Bytes()) / static_cast<double>(samples);
        if (c.withInput == samples)
            EXPECT_LT(perSample, 0.5) << "only the clicks' runs are kept";
        else
            EXPECT_GT(perSample, 0.5);
    }
}

TEST(HeldMix, AnInputShorterThanItWasIsAnError)
{
    const std::string folder = std::filesystem::temp_directory_path().string();
    const std::vector<float> music = Music(20000);
    for (const bool changed : {false, true}) {
        VectorInput input(music);
        CHeldMix held(folder, 2, &input);
        held.Append(music.data(), static_cast<int64_t>(music.size()), music.data());
        held.Rewind();
        input.samples.resize(9000);
        input.changed = changed;
        std::vector<float> back(music.size());
        EXPECT_THROW(held.Read(back.data(), back.size()), CToolError) << changed;
    }
}

TEST(ClipGuard, AnInputThatChangedIsAnErrorAndNotAnOutput)
{
    const std::size_t samples = 2 * 30001;
    std::vector<float> mix = Mix(samples, 2 * 20000);
    mix[2 * 20000] = 1.5f;  // the first sample beyond full scale
    VectorInput input(Music(samples));
    Recorder file;
    CClipGuard guard(file, 2, true, "", SF_FORMAT_WAV | SF_FORMAT_PCM_16, &input);
    guard.Dry(input.samples.data(), static_cast<int64_t>(samples / 2));
    guard.Write(mix.data(), static_cast<int64_t>(samples / 2));
    input.changed = true;
    EXPECT_THROW(guard.Finish(), CToolError);
    // Only the early output went out, which a file never puts in place.
    EXPECT_EQ(file.restarts, 0);
    EXPECT_EQ(file.earlyFrames, 20000);
}

}  // namespace
