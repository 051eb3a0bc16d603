// The five data-provider functions of the build: libsndfile and
// libsamplerate on posix, the test stand-in DLL on win32.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "clicks/DataProvider.h"
#include "clicks/FileReader.h"
#include "WaveFixtures.h"

namespace {

using namespace cadenz::test;

TEST(DataProvider, FilterTextIsPairsEndedByABar)
{
    // The filler is not zero, so a terminator found later must have been written by the call.
    std::vector<CadenzChar> buffer(1024, CadenzChar('#'));
    QvGetSupportedFileExtensions(buffer.data(), 1024);
    const auto end = std::find(buffer.begin(), buffer.end(), CadenzChar(0));
    ASSERT_NE(end, buffer.end());
    const std::string text(buffer.begin(), end);
    ASSERT_GE(text.size(), 4u);
    EXPECT_EQ(text.substr(text.size() - 2), "||");
    // Each pair holds one bar inside and one behind it, and the closing bar makes the total odd:
    // one pair gives 3, two give 5.
    EXPECT_EQ(std::count(text.begin(), text.end(), '|') % 2, 1) << text;
    EXPECT_NE(text.find("*.wav"), std::string::npos) << text;
    EXPECT_EQ(text.find("||"), text.size() - 2) << "no empty part: " << text;
}

TEST(DataProvider, FilterTextFitsASmallBuffer)
{
    std::vector<CadenzChar> buffer(40, CadenzChar('#'));
    // The buffer is larger than the size passed, so a write past the 24 units would still land in
    // owned memory, where the check at 30 can notice it.
    QvGetSupportedFileExtensions(buffer.data(), 24);
    const auto end = std::find(buffer.begin(), buffer.end(), CadenzChar(0));
    ASSERT_LT(end - buffer.begin(), 24);
    EXPECT_EQ(buffer[30], CadenzChar('#'));
}

// One file to write and the duration expected for it, frames * 1000 / rate: 11025 frames at 22050
// Hz last 500 ms, whatever the channel count.
struct Info {
    uint32_t rate;
    uint16_t channels;
    uint32_t frames;
    uint32_t durationMs;
};

std::ostream& operator<<(std::ostream& os, const Info& i)
{
    return os << i.frames << " frames x" << i.channels << " at " << i.rate << " Hz";
}

class StreamInfo : public ::testing::TestWithParam<Info> {};

TEST_P(StreamInfo, ReportsDurationAndChannels)
{
    const Info i = GetParam();
    TempFolder folder;
    // The vector holds interleaved samples, so its size is frames times channels; zero frames
    // still make a file, which must be reported with duration 0.
    WriteWave(folder / "i.wav", i.rate, i.channels, std::vector<double>(std::size_t{i.frames} * i.channels, 0.1));
    QvFileInfo info{};
    info.cbSize = sizeof info;
    ASSERT_NE(QvGetStreamInfo(ToCadenz(folder / "i.wav").c_str(), &info, 0), 0);
    EXPECT_EQ(info.nDurationMs, i.durationMs);
    EXPECT_EQ(info.nChannels, i.channels);
}

INSTANTIATE_TEST_SUITE_P(Files, StreamInfo, ::testing::Values(
    Info{44100, 1, 44100, 1000}, Info{22050, 2, 11025, 500}, Info{48000, 6, 4800, 100},
    Info{8000, 1, 40800, 5100}, Info{44100, 2, 0, 0}));

TEST(DataProvider, StreamInfoRefusesWhatItCannotRead)
{
    TempFolder folder;
    // The .wav name alone must not be enough: the content decides.
    WriteText(folder / "text.wav", "plain text, no RIFF here");
    QvFileInfo info{};
    info.cbSize = sizeof info;
    EXPECT_EQ(QvGetStreamInfo(ToCadenz(folder / "text.wav").c_str(), &info, 0), 0);
    EXPECT_EQ(QvGetStreamInfo(ToCadenz(folder / "missing.wav").c_str(), &info, 0), 0);
}

// One frame of every channel count in, `to` channels out.
struct Mix {
    uint16_t from;
    uint16_t to;
    std::vector<double> in;      // one frame
    std::vector<int16_t> out;    // one frame
};

std::ostream& operator<<(std::ostream& os, const Mix& m)
{
    return os << m.from << " to " << m.to << " channels";
}

class ChannelMix : public ::testing::TestWithParam<Mix> {};

TEST_P(ChannelMix, MixesToTheCountAskedFor)
{
    const Mix m = GetParam();
    TempFolder folder;
    // Float samples store these inputs exactly, so the expected numbers depend on the mixing and
    // the final rounding alone.
    WriteWave(folder / "m.wav", 44100, m.from, m.in, WaveEncoding::Float32);
    QvWaveFormat format{};
    format.wFormatTag = 0xFFFE;
    format.nChannels = m.to;
    // Matching the file's rate keeps resampling out of the test: one frame in, one frame out.
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    uint32_t length = 0;
    QvHandle file = QvOpenFile(ToCadenz(folder / "m.wav").c_str(), &format, &length, 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(length, 1u);
    // No expected value is 99, so a sample left unwritten shows up in the comparison.
    std::vector<int16_t> pcm(m.to, 99);
    EXPECT_NE(QvGetFileData(file, 0, 1, pcm.data(), 2u * m.to), 0);
    EXPECT_EQ(pcm, m.out);
    EXPECT_NE(QvCloseFile(file), 0);
}

// Mixing down takes a mean and scales it by 32768: (0.5 + 0.25) / 2 gives 12288, and (0.75 + 0 -
// 0.375) / 3 gives 4096. A full-scale 1.0 would reach 32768, which int16_t cannot hold, so 32767
// is expected.
INSTANTIATE_TEST_SUITE_P(Counts, ChannelMix, ::testing::Values(
    Mix{2, 1, {0.5, 0.25}, {12288}},
    Mix{1, 2, {0.5}, {16384, 16384}},
    Mix{2, 2, {0.5, -0.25}, {16384, -8192}},
    Mix{4, 2, {0.5, 0.25, 0.25, -0.25}, {12288, 0}},
    Mix{3, 1, {0.75, 0.0, -0.375}, {4096}},
    Mix{1, 1, {1.0}, {32767}},
    Mix{1, 1, {-1.0}, {-32768}}));

// Data from any first frame matches the same frames of a full read.
TEST(DataProvider, ServesAnyFrameRange)
{
    TempFolder folder;
    WriteWave(folder / "r.wav", 22050, 2, Sine(22050, 2, 2000, 300.0));
    QvWaveFormat format{};
    format.nChannels = 1;
    format.nSamplesPerSec = 44100;
    format.wBitsPerSample = 16;
    uint32_t length = 0;
    QvHandle file = QvOpenFile(ToCadenz(folder / "r.wav").c_str(), &format, &length, 0);
    ASSERT_NE(file, nullptr);
    // Length counts frames at the requested rate: 2000 frames at 22050 Hz become 4000 at 44100 Hz.
    ASSERT_EQ(length, 4000u);
    std::vector<int16_t> all(length);
    ASSERT_NE(QvGetFileData(file, 0, length, all.data(), 2 * length), 0);
    std::vector<int16_t> part(100);
    // The full read came first, so this one has to go back to frame 1234; 100 mono samples take
    // 200 bytes.
    ASSERT_NE(QvGetFileData(file, 1234, 100, part.data(), 200), 0);
    EXPECT_TRUE(std::equal(part.begin(), part.end(), all.begin() + 1234));
    // Two silent reads would match as well, so the signal itself must be present.
    EXPECT_GT(*std::max_element(all.begin(), all.end()), 10000);
    QvCloseFile(file);
}

TEST(DataProvider, WantedFormatMasksByChannelCount)
{
    // Indexed by channel count; from 1 to 8 each mask has as many bits set as there are channels,
    // such as 0x33 with four. Counts 0 and 9 lie outside that range and expect 0.
    const uint32_t masks[10] = {0, 0x4, 0x3, 0xB, 0x33, 0x3B, 0x3F, 0x63B, 0x63F, 0};
    for (int channels = 0; channels < 10; ++channels)
        EXPECT_EQ(ChannelMaskFor(channels), masks[channels]) << channels;
}

}  // namespace
