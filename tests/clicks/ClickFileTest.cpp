// LoadClickFile: an external file becomes the click, one channel at the
// stream's rate, or the user is told why not and the click stays silent.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "MessageCatcher.h"
#include "WaveFixtures.h"
#include "dsp/CadenzEffect.h"
#include "support/HostLibrary.h"

namespace {

using namespace cadenz::test;

const std::string kCannotOpen = "Could not open specified waveform file!";
const std::string kEmpty = "File is empty!";

class ClickFile : public ::testing::Test {
protected:
    void Open(uint32_t rate)
    {
        CadenzStreamInfo info{};
        info.nChannels = 2;
        info.nSamplesPerSec = rate;
        effect.Init(info);
    }
    // Loads `path` as the click and returns the messages shown meanwhile.
    std::vector<std::string> Load(const std::filesystem::path& path)
    {
        CadenzSettings settings{};
        const CadenzString name = ToCadenz(path);
        EXPECT_LT(name.size(), 256u);
        std::copy(name.begin(), name.end(), settings.ClickFileName);
        return LoadNamed(settings);
    }
    std::vector<std::string> LoadNamed(const CadenzSettings& settings)
    {
        MessageCatcher catcher;
        effect.LoadClickFile(settings);
        return catcher.Messages();
    }
    void ExpectSilentDefault()
    {
        ASSERT_EQ(effect.m_nClickLength, 2000);
        for (int i = 0; i < 2000; ++i)
            ASSERT_EQ(effect.m_pClick[i], 0.0);
    }

    HostLibrary module;  // the messages come from its string table
    TempFolder folder;
    CCadenzEffect effect;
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
    Open(c.streamRate);
    EXPECT_TRUE(Load(folder / "tone.wav").empty());

    const auto expectedLength = static_cast<int32_t>(c.streamRate / 2);
    ASSERT_EQ(effect.m_nClickLength, expectedLength);
    const double amplitude = c.channels == 1 ? 0.5 : 0.375;
    const double pi = std::acos(-1.0);
    const bool sameRate = c.fileRate == c.streamRate;
    double worst = 0.0;
    for (int32_t i = 100; i < expectedLength - 100; ++i) {
        const double want = amplitude * std::sin(2 * pi * 440.0 * i / c.streamRate);
        worst = std::max(worst, std::fabs(effect.m_pClick[i] - want));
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
    Open(44100);
    EXPECT_TRUE(Load(folder / "exact.wav").empty());
    ASSERT_EQ(effect.m_nClickLength, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(effect.m_pClick[i], Pcm16Value(values[i])) << i;
}

TEST_F(ClickFile, FloatFilesLoadToo)
{
    const std::vector<double> values = {0.0, 0.5, -0.25, 0.75};
    WriteWave(folder / "float.wav", 44100, 1, values, WaveEncoding::Float32);
    Open(44100);
    EXPECT_TRUE(Load(folder / "float.wav").empty());
    ASSERT_EQ(effect.m_nClickLength, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(effect.m_pClick[i], values[i]) << i;
}

TEST_F(ClickFile, UpToTenSecondsAtTheStreamRate)
{
    Open(8000);
    WriteWave(folder / "short.wav", 8000, 1, std::vector<double>(79920, 0.25));
    EXPECT_TRUE(Load(folder / "short.wav").empty());
    EXPECT_EQ(effect.m_nClickLength, 79920);
    EXPECT_EQ(effect.m_pClick[79919], Pcm16Value(0.25));

    Open(8000);
    WriteWave(folder / "ten.wav", 8000, 1, std::vector<double>(80000, 0.25));
    EXPECT_EQ(Load(folder / "ten.wav"), std::vector<std::string>{kCannotOpen});
    ExpectSilentDefault();
}

struct BadFile {
    const char* what;
    const char* content;  // written as it is; null for no file
    std::string message;
};

std::ostream& operator<<(std::ostream& os, const BadFile& b)
{
    return os << b.what;
}

class ClickFileFailure : public ClickFile, public ::testing::WithParamInterface<BadFile> {};

TEST_P(ClickFileFailure, TellsTheUserAndKeepsTheSilentClick)
{
    const BadFile bad = GetParam();
    const auto path = folder / "bad.wav";
    if (bad.content != nullptr)
        WriteText(path, bad.content);
    Open(44100);
    EXPECT_EQ(Load(path), std::vector<std::string>{bad.message});
    ExpectSilentDefault();
}

INSTANTIATE_TEST_SUITE_P(Files, ClickFileFailure, ::testing::Values(
    BadFile{"missing", nullptr, kCannotOpen},
    BadFile{"not audio", "These are not the samples you are looking for.\n", kCannotOpen}));

TEST_F(ClickFile, AnEmptyFileIsNamedAsSuch)
{
    WriteWave(folder / "empty.wav", 44100, 1, {});
    Open(44100);
    EXPECT_EQ(Load(folder / "empty.wav"), std::vector<std::string>{kEmpty});
    ExpectSilentDefault();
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
    Open(44100);
    EXPECT_TRUE(LoadNamed(settings).empty());
    EXPECT_EQ(effect.m_nClickLength, 3);
}

}  // namespace
