// The input read again for the clipping guard: the same samples as the
// first time, from the file that was opened even when another took its
// name since, and an error, not other samples, when the file changed.
#include <sndfile.h>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "tools/cadenz/audio/InputReplay.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

namespace fs = std::filesystem;

// The tests write small audio files into a scratch folder, take a first pass through a
// CAudioReader, then build a CInputReplay from that same reader and compare the second pass with
// the first. ReadThrough collects the first pass, ReadAgain rewinds and collects the second, and
// Bits makes the two comparable exactly. The order matters: the reader is opened before its file
// is renamed over or appended to, because the tests are about what happens to a file already open.
class InputReplayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X's in place, so it needs a writable string rather than a
        // literal.
        std::string pattern = (fs::temp_directory_path() / "cadenz-replay-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

// A second or so of a tone whose pitch `seed` sets, in `format`.
void WriteAudio(const std::string& path, int format, int channels, double seconds, int seed = 1)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const auto frames = static_cast<sf_count_t>(seconds * 44100);
    std::vector<float> samples(static_cast<std::size_t>(frames * channels));
    // The factor i % 5 + 1 makes the phase jump between neighbours: with seed 1, sample 4 is at
    // 0.020 and sample 5 at 0.005. Misplaced samples therefore show up in a comparison, and the
    // 0.7 keeps peaks below full scale.
    for (std::size_t i = 0; i < samples.size(); ++i)
        samples[i] = 0.7f * static_cast<float>(std::sin(0.001 * seed * static_cast<double>(i * (i % 5 + 1))));
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    sf_close(file);
}

// Comparing bit patterns is stricter than comparing floats, which would let 0.0 pass for -0.0.
std::vector<uint32_t> Bits(const std::vector<float>& samples)
{
    std::vector<uint32_t> bits(samples.size());
    if (!samples.empty())
        std::memcpy(bits.data(), samples.data(), samples.size() * sizeof(float));
    return bits;
}

// What the stream reads the first time: the tool's blocks to the end.
std::vector<float> ReadThrough(CAudioReader& reader)
{
    const int channels = reader.Format().channels;
    std::vector<float> all, block(static_cast<std::size_t>(4096 * channels));
    for (;;) {
        // Read counts frames here, and a short block marks the end. One second is 44100 frames:
        // ten full blocks, then 3140. A length that is a multiple of 4096 ends on a read of 0.
        const int64_t got = reader.Read(block.data(), 4096);
        all.insert(all.end(), block.begin(), block.begin() + got * channels);
        if (got < 4096)
            return all;
    }
}

// The same again, in pieces of other lengths, as the held mix takes them.
std::vector<float> ReadAgain(CInputReplay& replay, std::size_t samples)
{
    replay.Rewind();
    // Seven samples of spare room let a replay that runs past the end show itself as a longer
    // result.
    std::vector<float> all(samples + 7);
    std::size_t got = 0;
    // Lengths of 1, 510, 1019 and so on are in samples, not frames, so pieces start and stop in
    // the middle of a frame.
    for (std::size_t length = 1; got < all.size(); length += 509) {
        const std::size_t n = replay.Read(all.data() + got, std::min(length, all.size() - got));
        got += n;
        if (n == 0)
            break;
    }
    all.resize(got);
    return all;
}

TEST_F(InputReplayTest, GivesTheSameSamplesAgainInEachStoredType)
{
    struct Case {
        const char* name;
        int format;
        int channels;
    };
    const Case cases[] = {
        {"16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2},
        {"24.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_24, 3},
        {"f.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1},
        {"8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteAudio(Path(c.name), c.format, c.channels, 1.3);
        CAudioReader reader(Path(c.name));
        ASSERT_TRUE(reader.CanReadAgain());
        const std::vector<float> first = ReadThrough(reader);
        CInputReplay replay(reader);
        // Vector equality also compares lengths, so a short or overlong replay fails too.
        EXPECT_TRUE(Bits(ReadAgain(replay, first.size())) == Bits(first));
        EXPECT_NO_THROW(replay.Check());
    }
}

TEST_F(InputReplayTest, ACompressedInputIsNotReadAgain)
{
    WriteAudio(Path("a.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 1.0);
    EXPECT_FALSE(CAudioReader(Path("a.flac")).CanReadAgain());
}

TEST_F(InputReplayTest, AFileGivenTheNameSinceIsNotTheOneReadAgain)
{
    WriteAudio(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1.0);
    // Same length and format but seed 3, so only the sample values tell the two files apart.
    WriteAudio(Path("other.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1.0, 3);
    CAudioReader reader(Path("in.wav"));
    const std::vector<float> first = ReadThrough(reader);
    std::filesystem::rename(Path("other.wav"), Path("in.wav"));
    CInputReplay replay(reader);
    EXPECT_TRUE(Bits(ReadAgain(replay, first.size())) == Bits(first));
    EXPECT_NO_THROW(replay.Check());
}

TEST_F(InputReplayTest, AFileChangedSinceItWasOpenedIsAnError)
{
    for (const bool duringReplay : {false, true}) {
        SCOPED_TRACE(duringReplay ? "changed while read again" : "changed before");
        WriteAudio(Path("in.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1.0);
        CAudioReader reader(Path("in.wav"));
        const std::vector<float> first = ReadThrough(reader);
        CInputReplay replay(reader);
        // The temporary stream closes at the end of its statement, so the bytes are in the file
        // before the next check. The WAV header still gives the old length.
        const auto change = [&] {
            // More audio written onto its end, as by a recorder still at it.
            std::ofstream(Path("in.wav"), std::ios::binary | std::ios::app) << std::string(4000, '\x11');
        };
        if (duringReplay) {
            // This Rewind comes before the change and must succeed, leaving Check to notice it.
            replay.Rewind();
            change();
            try {
                replay.Check();
                // Without this, a Check that threw nothing would pass unnoticed.
                ADD_FAILURE() << "no error";
            } catch (const CToolError& error) {
                EXPECT_NE(std::string(error.what()).find("changed while it was being read"), std::string::npos)
                    << error.what();
            }
        } else {
            change();
            EXPECT_THROW(replay.Rewind(), CToolError);
        }
    }
}

}  // namespace
