// CFileReader over the build's data provider, on files made by the tests.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "clicks/FileReader.h"
#include "WaveFixtures.h"

namespace {

using namespace cadenz::test;

// GoogleTest builds a fresh fixture for each test, so each one works in a folder of its own. A
// reader local to the test body is destroyed before the fixture, and so before the folder is
// removed.
class FileReaderTest : public ::testing::Test {
protected:
    // A mono 16-bit file at `rate` holding `values`; returns its name.
    CadenzString MonoFile(const std::string& name, uint32_t rate, const std::vector<double>& values)
    {
        WriteWave(folder / name, rate, 1, values);
        return ToCadenz(folder / name);
    }
    TempFolder folder;
};

// Reading treats the file as a loop, with the position advancing modulo the length. Five frames
// from 0 in a file of three give frames 0 1 2 0 1 and leave the position at 5 mod 3 = 2; four more
// give 2 0 1 2 and end at 6 mod 3 = 0.
TEST_F(FileReaderTest, ReadsGoRoundTheEndOfTheFile)
{
    const CadenzString name = MonoFile("three.wav", 44100, {0.25, -0.5, 0.75});
    CFileReader reader;
    ASSERT_EQ(reader.Open(name.c_str(), 44100, 1), 1);
    EXPECT_EQ(reader.Position(), 0);
    ASSERT_EQ(reader.GetLength(), 3u);

    // The expected values pass through the same 16-bit rounding as the file: 0.75 is stored as
    // 24575 and reads back as 24575 / 32768, not as 0.75.
    const double v[3] = {Pcm16Value(0.25), Pcm16Value(-0.5), Pcm16Value(0.75)};
    // No 16-bit sample reads back as 9.0, so an element that Read left untouched would show.
    std::vector<double> left(5, 9.0);
    EXPECT_EQ(reader.Read(5, left.data(), nullptr), 1);
    EXPECT_EQ(left, (std::vector<double>{v[0], v[1], v[2], v[0], v[1]}));
    EXPECT_EQ(reader.Position(), 2);

    std::vector<double> more(4, 9.0);
    EXPECT_EQ(reader.Read(4, more.data(), nullptr), 1);
    EXPECT_EQ(more, (std::vector<double>{v[2], v[0], v[1], v[2]}));
    EXPECT_EQ(reader.Position(), 0);
}

// Writing multiplies by 32767 and reading divides by 32768, so full scale comes back just inside
// 1. Dividing a 16-bit value by a power of two is exact, which is why plain equality is enough
// here.
TEST_F(FileReaderTest, SixteenBitExtremesScaleBy32768)
{
    // Written as round(x * 32767): -32767, 32767 and 0.
    const CadenzString name = MonoFile("edges.wav", 22050, {-1.0, 1.0, 0.0});
    CFileReader reader;
    ASSERT_EQ(reader.Open(name.c_str(), 22050, 1), 1);
    double out[3];
    reader.Read(3, out, nullptr);
    EXPECT_EQ(out[0], -32767 / 32768.0);
    EXPECT_EQ(out[1], 0.999969482421875);
    EXPECT_EQ(out[2], 0.0);
}

TEST_F(FileReaderTest, ClosedReaderZeroFillsBothArrays)
{
    CFileReader reader;
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Position(), -1);
    EXPECT_EQ(reader.GetLength(), 0u);
    std::vector<double> left(6, 3.0), right(6, 3.0);
    EXPECT_EQ(reader.Read(6, left.data(), right.data()), 0);
    EXPECT_EQ(left, std::vector<double>(6, 0.0));
    EXPECT_EQ(right, std::vector<double>(6, 0.0));

    // Closing a reader that was never opened counts as success.
    EXPECT_EQ(reader.Close(), 1);
    EXPECT_EQ(reader.Position(), -1);
    EXPECT_EQ(reader.GetLength(), 0u);
}

TEST_F(FileReaderTest, CloseEndsReadingAndKeepsTheScratchBuffer)
{
    const CadenzString name = MonoFile("four.wav", 44100, {0.1, 0.2, 0.3, 0.4});
    CFileReader reader;
    ASSERT_EQ(reader.Open(name.c_str(), 44100, 1), 1);
    double out[4];
    reader.Read(4, out, nullptr);
    // Kept to compare after Close, which has to leave the buffer at the same address.
    const int16_t* scratch = reader.Scratch();
    EXPECT_EQ(reader.Close(), 1);
    EXPECT_FALSE(reader.IsOpen());
    EXPECT_EQ(reader.Position(), -1);
    EXPECT_EQ(reader.GetLength(), 0u);
    EXPECT_EQ(reader.Scratch(), scratch);
    out[0] = 5.0;
    EXPECT_EQ(reader.Read(1, out, nullptr), 0);
    EXPECT_EQ(out[0], 0.0);
}

// A mono frame takes two bytes: 100 frames need 200, 10 frames need only 20 and so reuse the same
// block, and 300 frames grow it to 600.
TEST_F(FileReaderTest, ScratchBufferGrowsAndNeverShrinks)
{
    const CadenzString name = MonoFile("long.wav", 44100, Sine(44100, 1, 1000, 100.0));
    CFileReader reader;
    ASSERT_EQ(reader.Open(name.c_str(), 44100, 1), 1);
    std::vector<double> out(500);
    reader.Read(100, out.data(), nullptr);
    EXPECT_EQ(reader.ScratchBytes(), 200u);
    const int16_t* first = reader.Scratch();
    reader.Read(10, out.data(), nullptr);
    EXPECT_EQ(reader.ScratchBytes(), 200u);
    EXPECT_EQ(reader.Scratch(), first);
    reader.Read(300, out.data(), nullptr);
    EXPECT_EQ(reader.ScratchBytes(), 600u);
}

// Two channels go to left and right; wider readers deliver channels 0 and
// 1 of each frame; a two-channel read without a right array is safe.
TEST_F(FileReaderTest, ChannelsZeroAndOneOfEachFrame)
{
    for (uint16_t channels : {2, 4, 6}) {
        SCOPED_TRACE(channels);
        std::vector<double> interleaved;
        // Channel c starts at (c + 1) * 0.1 and falls by 0.01 a frame, so every sample in the file
        // is different and a swapped channel or frame cannot go unnoticed.
        for (int f = 0; f < 8; ++f)
            for (int c = 0; c < channels; ++c)
                interleaved.push_back((c + 1) * 0.1 - f * 0.01);
        WriteWave(folder / "wide.wav", 44100, channels, interleaved);
        CFileReader reader;
        ASSERT_EQ(reader.Open(ToCadenz(folder / "wide.wav").c_str(), 44100, channels), 1);
        std::vector<double> left(8), right(8);
        ASSERT_EQ(reader.Read(8, left.data(), right.data()), 1);
        for (int f = 0; f < 8; ++f) {
            EXPECT_EQ(left[f], Pcm16Value(0.1 - f * 0.01)) << f;
            EXPECT_EQ(right[f], Pcm16Value(0.2 - f * 0.01)) << f;
        }
        // The eight frames just read were the whole file, so the position is back at 0 and this
        // read begins with frame 0 again.
        std::vector<double> only(3);
        EXPECT_EQ(reader.Read(3, only.data(), nullptr), 1);
        EXPECT_EQ(only[0], Pcm16Value(0.1));
    }
}

// The file itself is valid, so the zero argument alone causes the refusal. The reader stays closed
// yet remembers the format it was asked for.
TEST_F(FileReaderTest, NoRateOrNoChannelsFailsToOpen)
{
    const CadenzString name = MonoFile("ok.wav", 44100, {0.5, 0.5});
    CFileReader noRate;
    EXPECT_EQ(noRate.Open(name.c_str(), 0, 1), 0);
    EXPECT_FALSE(noRate.IsOpen());
    EXPECT_EQ(noRate.Position(), -1);
    EXPECT_EQ(noRate.OutChannels(), 1);
    CFileReader noChannels;
    EXPECT_EQ(noChannels.Open(name.c_str(), 44100, 0), 0);
    EXPECT_EQ(noChannels.OutRate(), 44100u);
    EXPECT_EQ(noChannels.GetLength(), 0u);
}

struct Duration {
    uint32_t fileRate;
    uint32_t frames;
    uint32_t wantedRate;
    uint32_t length;  // in frames of the wanted rate; 0 when refused
};

// GoogleTest uses this operator to print the parameter of a failing case. It is found by
// argument-dependent lookup, so it has to stay in the namespace of Duration.
std::ostream& operator<<(std::ostream& os, const Duration& d)
{
    return os << d.frames << " frames at " << d.fileRate << " Hz read at " << d.wantedRate << " Hz";
}

class FileLengthLimit : public ::testing::TestWithParam<Duration> {};

// Files of ten seconds or more at the wanted rate are refused.
TEST_P(FileLengthLimit, LastsLessThanTenSeconds)
{
    const Duration d = GetParam();
    // Declared before the reader, so that the reader is destroyed first and the folder after it.
    TempFolder folder;
    WriteWave(folder / "f.wav", d.fileRate, 1, std::vector<double>(d.frames, 0.1));
    CFileReader reader;
    const int32_t opened = reader.Open(ToCadenz(folder / "f.wav").c_str(), d.wantedRate, 1);
    EXPECT_EQ(opened, d.length != 0 ? 1 : 0);
    EXPECT_EQ(reader.GetLength(), d.length);
    EXPECT_EQ(reader.Position(), d.length != 0 ? 0 : -1);
}

// The limit lies between 79999 and 80000 frames at 8000 Hz. Duration decides, not the frame count:
// 79920 frames become 159840 at 16000 Hz and are still accepted.
INSTANTIATE_TEST_SUITE_P(Durations, FileLengthLimit, ::testing::Values(
    Duration{8000, 79920, 8000, 79920},      // 9.99 s
    Duration{8000, 79999, 8000, 79999},
    Duration{8000, 80000, 8000, 0},          // 10 s
    Duration{8000, 79920, 16000, 159840},    // 9.99 s converted
    Duration{8000, 80000, 16000, 0},
    Duration{8000, 1001, 44100, 5518},       // 5517.56 frames, rounded
    Duration{44100, 44100, 8000, 8000}));

}  // namespace
