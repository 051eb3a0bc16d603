// The writer's own packing of integer PCM against libsndfile's clipping
// writer: the same file, byte for byte, in every container and size it
// packs, for values on, between and beyond the steps, the smallest ones,
// the ends of the range and the samples that are not numbers; and the
// same count of clipped samples.
#include <sndfile.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/TestNoise.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/PcmPacking.h"
#include "tools/cadenz/output/OutputFile.h"
#include "tools/cadenz/output/TempFiles.h"

namespace {

namespace fs = std::filesystem;

std::vector<float> Awkward()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> x = {0.0f, -0.0f, 1.0f, -1.0f, std::nextafter(1.0f, 2.0f),
                            std::nextafter(-1.0f, -2.0f), std::nextafter(1.0f, 0.0f),
                            std::nextafter(-1.0f, 0.0f), nan, -nan, inf, -inf, 1e30f, -1e30f,
                            std::numeric_limits<float>::max(), std::numeric_limits<float>::lowest(),
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min()};
    // On the 16- and 24-bit steps, halfway between them and a hair either side.
    for (double unit : {32768.0, 8388608.0}) {
        for (int k = -40; k <= 40; ++k) {
            for (double offset : {0.0, 0.5, -0.5, 0.499, 0.501}) {
                x.push_back(static_cast<float>((k + offset) / unit));
                x.push_back(static_cast<float>((unit - 20 + k / 2 + offset) / unit));
                x.push_back(static_cast<float>(-(unit - 20 + k / 2 + offset) / unit));
            }
        }
    }
    cadenz::test::Noise noise(11);
    for (int i = 0; i < 20000; ++i)
        x.push_back(static_cast<float>(noise.Next() * 1.5));
    // Small enough that 2^31 times them still has a fraction to round.
    for (int i = 0; i < 4000; ++i)
        x.push_back(static_cast<float>(noise.Next() / 256.0));
    return x;
}

std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
    int format;
    const char* extension;
    int channels;
};

class PcmPackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = (fs::temp_directory_path() / ("cadenz-pcm-" + std::to_string(::getpid()))).string();
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

TEST_F(PcmPackingTest, TheWriterPacksTheBytesLibsndfileWrites)
{
    const Case cases[] = {
        {SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 2},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav", 3},
        {SF_FORMAT_WAV | SF_FORMAT_PCM_32, "wav", 1},
        {SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, "wav", 2},
        {SF_FORMAT_W64 | SF_FORMAT_PCM_24, "w64", 2},
        {SF_FORMAT_RF64 | SF_FORMAT_PCM_16, "rf64", 2},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff", 2},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "aiff", 1},
        {SF_FORMAT_AIFF | SF_FORMAT_PCM_32, "aiff", 2},
        {SF_FORMAT_CAF | SF_FORMAT_PCM_16, "caf", 2},
        {SF_FORMAT_CAF | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE, "caf", 2},
        {SF_FORMAT_AU | SF_FORMAT_PCM_24, "au", 2},
        {SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, "raw", 2},
        {SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, "raw", 3},
        {SF_FORMAT_RAW | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG, "raw", 2},
    };
    std::vector<float> samples = Awkward();
    int64_t beyond = 0;
    for (const float x : samples)
        beyond += std::fabs(x) > 1.0f ? 1 : 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " format " + std::to_string(c.format));
        // Otherwise both files would come from libsndfile.
        ASSERT_NE(PackedLayoutOf(c.format, false).bytes, 0);
        const int64_t frames = static_cast<int64_t>(samples.size()) / c.channels;
        const AudioFormat format{c.format, c.channels, 44100, frames};

        const std::string ours = Path(std::string("ours.") + c.extension);
        int64_t clipped = 0;
        {
            CTempFiles temps;
            COutputFile file(ClassifyOutput(ours), temps);
            CAudioWriter writer(file, format);
            // Blocks of 1 to 9 frames, then the rest in one.
            int64_t first = 0;
            for (int64_t length = 1; length <= 9; first += length, ++length)
                writer.Write(samples.data() + first * c.channels, length);
            writer.Write(samples.data() + first * c.channels, frames - first);
            writer.Finish();
            file.Commit();
            clipped = writer.ClippedSamples();
        }

        const std::string theirs = Path(std::string("theirs.") + c.extension);
        SF_INFO info{};
        info.format = c.format;
        info.channels = c.channels;
        info.samplerate = 44100;
        SNDFILE* file = sf_open(theirs.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
        sf_close(file);

        const std::string expected = Bytes(theirs);
        EXPECT_GT(expected.size(), samples.size());
        EXPECT_TRUE(Bytes(ours) == expected);
        int64_t beyondWritten = 0;
        for (int64_t i = 0; i < frames * c.channels; ++i)
            beyondWritten += std::fabs(samples[static_cast<std::size_t>(i)]) > 1.0f ? 1 : 0;
        EXPECT_EQ(clipped, beyondWritten);
        EXPECT_GT(clipped, 0);
        EXPECT_LE(clipped, beyond);
    }
}

TEST(PcmPacking, OnlyPlainIntegerPcmIsPackedByTheTool)
{
    // The others are libsndfile's to convert: compressed, float, 8-bit (its
    // own scale), and containers with a codec of their own.
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_FLOAT, SF_FORMAT_WAV | SF_FORMAT_DOUBLE,
                             SF_FORMAT_WAV | SF_FORMAT_PCM_U8, SF_FORMAT_AIFF | SF_FORMAT_PCM_S8,
                             SF_FORMAT_WAV | SF_FORMAT_ULAW, SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM,
                             SF_FORMAT_FLAC | SF_FORMAT_PCM_16, SF_FORMAT_FLAC | SF_FORMAT_PCM_24,
                             SF_FORMAT_OGG | SF_FORMAT_VORBIS})
        EXPECT_EQ(PackedLayoutOf(format, false).bytes, 0) << format;
    EXPECT_EQ(PackedLayoutOf(SF_FORMAT_WAV | SF_FORMAT_PCM_24, false).bytes, 3);
    EXPECT_FALSE(PackedLayoutOf(SF_FORMAT_WAV | SF_FORMAT_PCM_16, false).bigEndian);
    EXPECT_TRUE(PackedLayoutOf(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true).bigEndian);
}

}  // namespace
