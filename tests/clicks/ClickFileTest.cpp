// LoadClickFile: an external file becomes the click, one channel at the
// stream's rate, or no samples and the reason why not (the stream then
// tells the user and keeps its silent click).
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "WaveFixtures.h"
#include "clicks/ClickFile.h"
#include "core/SettingsSchema.h"

namespace {

using namespace cadenz::test;

class ClickFile : public ::testing::Test {
protected:
    // Loads `path` as the click of a stream at `rate`.
    static ClickSamples Load(const std::filesystem::path& path, uint32_t rate)
    {
        const CadenzString name = ToCadenz(path);
        EXPECT_LT(name.size(), 256u);
        return LoadClickFile(name.c_str(), rate);
    }
    static void ExpectNoSamples(const ClickSamples& click, EClickLoad reason)
    {
        EXPECT_EQ(click.result, reason);
        EXPECT_EQ(click.samples, nullptr);
        EXPECT_EQ(click.count, 0);
    }

    TempFolder folder;
};

struct Conversion {
    uint32_t fileRate;
    uint16_t channels;
    uint32_t streamRate;
};

std::ostream& operator<<(std::ostream& os, const Conversion& c)
{
    return os << c.fileRate << " Hz x" << c.channels << " at " << c.streamRate << " Hz";
}

class ClickFileConversion : public ClickFile, public ::testing::WithParamInterface<Conversion> {};

// Half a second of 440 Hz (channel c at 0.5 / (c + 1)) comes out as one
// channel, the mean of the file's channels, at the stream's rate.
TEST_P(ClickFileConversion, BecomesOneChannelAtTheStreamRate)
{
    const Conversion c = GetParam();
    const std::size_t frames = c.fileRate / 2;
    WriteWave(folder / "tone.wav", c.fileRate, c.channels, Sine(c.fileRate, c.channels, frames, 440.0));
    const ClickSamples click = Load(folder / "tone.wav", c.streamRate);
    ASSERT_EQ(click.result, EClickLoad::Loaded);

    const auto expectedLength = static_cast<int32_t>(c.streamRate / 2);
    ASSERT_EQ(click.count, expectedLength);
    const double amplitude = c.channels == 1 ? 0.5 : 0.375;
    const double pi = std::acos(-1.0);
    const bool sameRate = c.fileRate == c.streamRate;
    double worst = 0.0;
    for (int32_t i = 100; i < expectedLength - 100; ++i) {
        const double want = amplitude * std::sin(2 * pi * 440.0 * i / c.streamRate);
        worst = std::max(worst, std::fabs(click.samples[i] - want));
    }
    // The same rate loses only the 16-bit rounding of each channel.
    EXPECT_LT(worst, sameRate ? 2.0 / 32768 : 0.01);
}

INSTANTIATE_TEST_SUITE_P(RatesAndChannels, ClickFileConversion, ::testing::Values(
    Conversion{22050, 1, 44100}, Conversion{44100, 1, 44100}, Conversion{48000, 1, 44100},
    Conversion{22050, 2, 44100}, Conversion{44100, 2, 44100}, Conversion{48000, 2, 44100},
    Conversion{44100, 1, 48000}, Conversion{48000, 2, 48000}, Conversion{22050, 2, 48000}));

TEST_F(ClickFile, SameRateMonoKeepsEverySample)
{
    const std::vector<double> values = {0.0, 0.5, -0.25, 0.125, -1.0, 1.0};
    WriteWave(folder / "exact.wav", 44100, 1, values);
    const ClickSamples click = Load(folder / "exact.wav", 44100);
    ASSERT_EQ(click.result, EClickLoad::Loaded);
    ASSERT_EQ(click.count, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(click.samples[i], Pcm16Value(values[i])) << i;
}

TEST_F(ClickFile, FloatFilesLoadToo)
{
    const std::vector<double> values = {0.0, 0.5, -0.25, 0.75};
    WriteWave(folder / "float.wav", 44100, 1, values, WaveEncoding::Float32);
    const ClickSamples click = Load(folder / "float.wav", 44100);
    ASSERT_EQ(click.result, EClickLoad::Loaded);
    ASSERT_EQ(click.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(click.samples[i], values[i]) << i;
}

TEST_F(ClickFile, UpToTenSecondsAtTheStreamRate)
{
    WriteWave(folder / "short.wav", 8000, 1, std::vector<double>(79920, 0.25));
    const ClickSamples click = Load(folder / "short.wav", 8000);
    ASSERT_EQ(click.result, EClickLoad::Loaded);
    EXPECT_EQ(click.count, 79920);
    EXPECT_EQ(click.samples[79919], Pcm16Value(0.25));

    WriteWave(folder / "ten.wav", 8000, 1, std::vector<double>(80000, 0.25));
    ExpectNoSamples(Load(folder / "ten.wav", 8000), EClickLoad::CannotOpen);
}

struct BadFile {
    const char* what;
    const char* content;  // written as it is; null for no file
    EClickLoad reason;
};

std::ostream& operator<<(std::ostream& os, const BadFile& b)
{
    return os << b.what;
}

class ClickFileFailure : public ClickFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ClickFileFailure, GivesTheReasonAndNoSamples)
{
    const BadFile bad = GetParam();
    const auto path = folder / "bad.wav";
    if (bad.content != nullptr)
        WriteText(path, bad.content);
    ExpectNoSamples(Load(path, 44100), bad.reason);
}

INSTANTIATE_TEST_SUITE_P(Files, ClickFileFailure, ::testing::Values(
    BadFile{"missing", nullptr, EClickLoad::CannotOpen},
    BadFile{"not audio", "These are not the samples you are looking for.\n",
            EClickLoad::CannotOpen}));

TEST_F(ClickFile, AnEmptyFileIsNamedAsSuch)
{
    WriteWave(folder / "empty.wav", 44100, 1, {});
    ExpectNoSamples(Load(folder / "empty.wav", 44100), EClickLoad::FileEmpty);
}

// A record whose name fills all 256 units, unterminated, names the file of
// its first 255 units; nothing past the field is read.
TEST_F(ClickFile, UnterminatedNameReadsAtMost255Units)
{
    const CadenzString base = ToCadenz(folder.Path()) + CadenzChar('/');
    ASSERT_LT(base.size(), 200u);
    std::string leaf(255 - base.size() - 4, 'n');
    leaf += ".wav";
    WriteWave(folder / leaf, 44100, 1, {0.5, 0.5, 0.5});

    CadenzSettings settings{};
    const CadenzString name = base + CadenzString(leaf.begin(), leaf.end());
    ASSERT_EQ(name.size(), 255u);
    std::copy(name.begin(), name.end(), settings.ClickFileName);
    settings.ClickFileName[255] = 'x';
    settings.ClickVolume = 1.0;  // bytes right after the name, not text
    const ClickSamples click = LoadClickFile(ClickFileNameOf(settings).c_str(), 44100);
    EXPECT_EQ(click.result, EClickLoad::Loaded);
    EXPECT_EQ(click.count, 3);
}

}  // namespace
