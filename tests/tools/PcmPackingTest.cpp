// The writer's own packing of integer PCM against libsndfile's clipping
// writer: the same file, byte for byte, in every container and size it
// packs, for values on, between and beyond the steps, the smallest ones,
// the ends of the range and the samples that are not numbers; and the
// same count of clipped samples. The reader's own unpacking against
// libsndfile's reader: the same samples and frame counts, block by block,
// to the end of a file cut short or followed by other chunks, and again
// after a seek back to the start. Both on every vector path the CPU runs,
// through the files and alone: the edge values in every lane of a step
// and of the padded last one, remainders of any length, nothing written
// past the end.
#include <sndfile.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "dsp/SimdPath.h"
#include "tests/engine/StreamRuns.h"
#include "tests/support/TestNoise.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/PcmPacking.h"
#include "tools/cadenz/output/OutputFile.h"
#include "tools/cadenz/output/TempFiles.h"

namespace {

namespace fs = std::filesystem;

// Checks the tool's PCM packing and unpacking against libsndfile, which serves as the reference
// throughout. Awkward and Edges supply the sample values. Two tests go through whole files with
// CAudioWriter and CAudioReader, under a SIMD path forced by ScopedSimdPath, which has to be in
// place before the layout is chosen. Two more call PackPcm and UnpackPcm directly on headerless
// data, with the path set in the layout itself. The last two check how PackedLayoutOf picks a path
// and which formats it leaves to libsndfile.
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
        // For the 16-bit unit, k = 1 with offset 0.5 gives 1.5 / 32768, a tie between steps 1 and
        // 2. The offsets 0.499 and 0.501 fall just either side of a tie, so a wrong rounding rule
        // changes the result.
        for (int k = -40; k <= 40; ++k) {
            for (double offset : {0.0, 0.5, -0.5, 0.499, 0.501}) {
                x.push_back(static_cast<float>((k + offset) / unit));
                // k / 2 is integer division and runs from -20 to 20, so these values cover the
                // last forty steps below full scale. At k = 40 the positive offsets go past it:
                // 32768.5 / 32768 is a little over 1.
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
    // That makes 18 + 2430 + 24000 = 26448 samples, which divide evenly into frames of one, two or
    // three channels.
    return x;
}

// The values where a path could part from libsndfile, in a few steps' space.
std::vector<float> Edges()
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> x = {1.0f, -1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(-1.0f, -2.0f),
                            std::nextafter(1.0f, 0.0f), std::nextafter(-1.0f, 0.0f), nan, -nan, -0.0f, 0.0f,
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::min(),
                            std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    // Halfway between two 32-bit steps (ties to even), and between 16-bit ones.
    for (int k = -3; k <= 3; ++k) {
        // Scaled by 2^31 these are k + 0.5 exactly: 0.5 goes to 0, 1.5 to 2 and 2.5 to 2 when ties
        // go to even. Rounding halves away from zero would give 1, 2 and 3.
        x.push_back(std::ldexp(k + 0.5f, -31));
        x.push_back(std::ldexp(k + 0.5f, -15));
    }
    // There are 28 values, few enough for the short pieces cut by kStarts and kLengths to run over
    // them all.
    return x;
}

// The whole file as raw bytes. A file that cannot be opened gives an empty string, so callers
// check the size of the reference before trusting an equal comparison.
std::string Bytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Case {
    // The libsndfile format word: container, sample size and, where it is not left to the
    // container, the byte order.
    int format;
    const char* extension;
    int channels;
};

class PcmPackingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test programs running at the same time out of each other's folder.
        // Within one process the tests run in turn, and TearDown clears the folder between them.
        m_dir = (fs::temp_directory_path() / ("cadenz-pcm-" + std::to_string(::getpid()))).string();
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    std::string Path(const std::string& name) const { return m_dir + "/" + name; }

    std::string m_dir;
};

// The same samples are written once by the tool and once by libsndfile, and the finished files are
// compared whole, headers included.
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
    // A NaN compares false with everything and so is not counted; the infinities are.
    int64_t beyond = 0;
    for (const float x : samples)
        beyond += std::fabs(x) > 1.0f ? 1 : 0;
    for (const ESimdPath path : RunnableSimdPaths())
    for (const Case& c : cases) {
        // Declared inside the loop body so that the forced path lasts through the layout check and
        // the writer's whole life, and ends before the next case.
        const cadenz::test::ScopedSimdPath simd(path);
        SCOPED_TRACE(std::string(SimdPathName(path)) + " " + c.extension + " format " + std::to_string(c.format));
        // Otherwise both files would come from libsndfile.
        ASSERT_NE(PackedLayoutOf(c.format, false).bytes, 0);
        // Whole frames only: 26448 samples are 8816 frames of three channels. A remainder would be
        // left out of both files.
        const int64_t frames = static_cast<int64_t>(samples.size()) / c.channels;
        const AudioFormat format{c.format, c.channels, 44100, frames};

        const std::string ours = Path(std::string("ours.") + c.extension);
        int64_t clipped = 0;
        {
            // Locals are destroyed in reverse order, so the temporary files' owner outlives the
            // output file, and that outlives the writer. All three are gone before the result is
            // read back.
            CTempFiles temps;
            COutputFile file(ClassifyOutput(ours), temps);
            CAudioWriter writer(file, format);
            // Blocks of 1 to 9 frames, then the rest in one.
            int64_t first = 0;
            // The step adds the old length to first before it grows the length, so the blocks
            // start at frames 0, 1, 3, 6 and so on. After nine blocks first is 45, and the final
            // write takes the rest.
            for (int64_t length = 1; length <= 9; first += length, ++length)
                writer.Write(samples.data() + first * c.channels, length);
            writer.Write(samples.data() + first * c.channels, frames - first);
            writer.Finish();
            file.Commit();
            // Copied out here because the writer ends with this block, while the count is needed
            // for the comparison below.
            clipped = writer.ClippedSamples();
        }

        const std::string theirs = Path(std::string("theirs.") + c.extension);
        SF_INFO info{};
        info.format = c.format;
        info.channels = c.channels;
        info.samplerate = 44100;
        SNDFILE* file = sf_open(theirs.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        // Without this libsndfile lets values beyond full scale wrap around instead of holding
        // them at the end of the range. It has to be set before the first write.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
        // Closing completes the header and flushes the data, so the file may be read only after
        // this.
        sf_close(file);

        const std::string expected = Bytes(theirs);
        // Even the smallest format here takes two bytes a sample, so this rules out an empty or
        // badly short reference.
        EXPECT_GT(expected.size(), samples.size());
        // A plain truth check keeps a failure from printing two binary files into the log.
        EXPECT_TRUE(Bytes(ours) == expected);
        // Counted over the samples actually written, which would be fewer than all of them if the
        // channel count left a remainder.
        int64_t beyondWritten = 0;
        for (int64_t i = 0; i < frames * c.channels; ++i)
            beyondWritten += std::fabs(samples[static_cast<std::size_t>(i)]) > 1.0f ? 1 : 0;
        EXPECT_EQ(clipped, beyondWritten);
        EXPECT_GT(clipped, 0);
        EXPECT_LE(clipped, beyond);
    }
}

// Every frame sf_readf_float gives, in blocks of `block` frames, and the
// frames counted by each read, twice: to the end, then from the start.
struct Reading {
    // Interleaved samples of both passes, one after the other.
    std::vector<float> samples;
    // One entry per read, with the short read that ends a pass included. Ten frames in blocks of
    // four give 4, 4, 2 and then 4, 4, 2 again; a length that is a multiple of the block ends with
    // a 0.
    std::vector<int64_t> counts;
};

// The reference reading. A file that does not open gives empty counts, which the caller checks
// for, since any successful reading has at least one count per pass.
Reading ReadWithLibsndfile(const std::string& path, int64_t block)
{
    // libsndfile wants a zeroed format when it opens a file with a header. It then fills in the
    // channel count that sizes the buffer.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Reading r;
    if (file == nullptr)
        return r;
    std::vector<float> buffer(static_cast<std::size_t>(block * info.channels));
    for (int pass = 0; pass < 2; ++pass) {
        sf_seek(file, 0, SEEK_SET);
        for (;;) {
            const sf_count_t got = sf_readf_float(file, buffer.data(), block);
            r.counts.push_back(got);
            r.samples.insert(r.samples.end(), buffer.begin(), buffer.begin() + got * info.channels);
            if (got < block)
                break;
        }
    }
    sf_close(file);
    return r;
}

// Must keep the same loop and the same stopping rule as ReadWithLibsndfile, because the counts are
// compared entry by entry as well as the samples.
Reading ReadWithTheTool(const std::string& path, int64_t block)
{
    CAudioReader reader(path);
    Reading r;
    std::vector<float> buffer(static_cast<std::size_t>(block * reader.Format().channels));
    for (int pass = 0; pass < 2; ++pass) {
        // The seek goes straight to the libsndfile handle and not through a method of the reader,
        // so Read has to follow the handle's position for the second pass to match.
        sf_seek(reader.Handle(), 0, SEEK_SET);  // as the offline mode goes back
        for (;;) {
            const int64_t got = reader.Read(buffer.data(), block);
            r.counts.push_back(got);
            r.samples.insert(r.samples.end(), buffer.begin(),
                             buffer.begin() + got * reader.Format().channels);
            if (got < block)
                break;
        }
    }
    return r;
}

// Compares bits and not values: -0.0 differs from 0.0, and a NaN equals one with the same bits,
// which == would deny. The empty case is settled first because data() may then be null, which
// memcmp must not be given.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// libsndfile writes each input, so the tool's writer has no part in this test. Both readers then
// read the same file.
TEST_F(PcmPackingTest, TheReaderUnpacksTheSamplesLibsndfileReads)
{
    enum class EEnd { Whole, CutMidFrame, TextAfter };
    struct ReadCase {
        Case file;
        EEnd end;
    };
    const ReadCase cases[] = {
        {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 2}, EEnd::Whole},
        {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 2}, EEnd::CutMidFrame},
        {{SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 1}, EEnd::TextAfter},
        {{SF_FORMAT_WAV | SF_FORMAT_PCM_24, "wav", 3}, EEnd::CutMidFrame},
        {{SF_FORMAT_WAV | SF_FORMAT_PCM_32, "wav", 2}, EEnd::Whole},
        {{SF_FORMAT_WAVEX | SF_FORMAT_PCM_24, "wav", 2}, EEnd::Whole},
        {{SF_FORMAT_W64 | SF_FORMAT_PCM_16, "w64", 2}, EEnd::Whole},
        {{SF_FORMAT_RF64 | SF_FORMAT_PCM_24, "rf64", 1}, EEnd::Whole},
        {{SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff", 2}, EEnd::CutMidFrame},
        {{SF_FORMAT_AIFF | SF_FORMAT_PCM_24, "aiff", 2}, EEnd::TextAfter},
        {{SF_FORMAT_AIFF | SF_FORMAT_PCM_32, "aiff", 1}, EEnd::Whole},
        {{SF_FORMAT_CAF | SF_FORMAT_PCM_16, "caf", 2}, EEnd::Whole},
        {{SF_FORMAT_AU | SF_FORMAT_PCM_32, "au", 2}, EEnd::Whole},
    };
    std::vector<float> samples = Awkward();
    for (const ESimdPath path : RunnableSimdPaths())
    for (const ReadCase& c : cases) {
        const cadenz::test::ScopedSimdPath simd(path);
        SCOPED_TRACE(std::string(SimdPathName(path)) + " " + c.file.extension + " format " +
                     std::to_string(c.file.format) + " end " + std::to_string(static_cast<int>(c.end)));
        ASSERT_NE(PackedLayoutOf(c.file.format, false).bytes, 0);
        // From here on path is the file's name and hides the loop's SIMD path, which the guard and
        // the trace have already taken.
        const std::string path = Path(std::string("in.") + c.file.extension);
        SF_INFO info{};
        info.format = c.file.format;
        info.channels = c.file.channels;
        info.samplerate = 44100;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        if (c.end == EEnd::TextAfter)
            sf_set_string(file, SF_STR_TITLE, "chunks after the samples");
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        const auto frames = static_cast<sf_count_t>(samples.size()) / c.file.channels;
        EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
        sf_close(file);
        // 1001 bytes are no whole number of frames. With 4-byte frames 250 go entirely and a 251st
        // loses one byte; with 9-byte frames 111 go and the next loses two. The header still
        // states the full length.
        if (c.end == EEnd::CutMidFrame)
            fs::resize_file(path, fs::file_size(path) - 1001);

        // Blocks of 3 and 7 frames leave remainders that do not fill a step of 8 samples. At 4096,
        // a whole stereo file of 13224 frames reads as three full blocks and one of 936; 65536
        // takes any of the files in a single short read.
        for (const int64_t block : {3, 7, 4096, 65536}) {
            SCOPED_TRACE("blocks of " + std::to_string(block));
            const Reading theirs = ReadWithLibsndfile(path, block);
            const Reading ours = ReadWithTheTool(path, block);
            // Stops if libsndfile could not open the file, before an empty reading is used as the
            // reference.
            ASSERT_FALSE(theirs.counts.empty());
            EXPECT_EQ(ours.counts, theirs.counts);
            EXPECT_TRUE(SameBits(ours.samples, theirs.samples));
        }
    }
}

// Every size and byte order the tool packs, as a headerless file.
struct RawCase {
    int format;
    // Size in bytes, then whether the high byte comes first. It has to agree with the format
    // beside it, as libsndfile goes by the one and the direct calls by the other. The path is
    // filled in by the tests.
    PcmLayout layout;
};
const RawCase kRawCases[] = {
    {SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, {2, false}},
    {SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_BIG, {2, true}},
    {SF_FORMAT_RAW | SF_FORMAT_PCM_24 | SF_ENDIAN_LITTLE, {3, false}},
    {SF_FORMAT_RAW | SF_FORMAT_PCM_24 | SF_ENDIAN_BIG, {3, true}},
    {SF_FORMAT_RAW | SF_FORMAT_PCM_32 | SF_ENDIAN_LITTLE, {4, false}},
    {SF_FORMAT_RAW | SF_FORMAT_PCM_32 | SF_ENDIAN_BIG, {4, true}},
};

// The count PackPcm should return for these samples. Exactly 1.0 is not beyond full scale,
// although integer PCM has no step for it; a NaN is not counted, an infinity is.
int64_t BeyondFullScale(const std::vector<float>& x)
{
    int64_t beyond = 0;
    for (const float v : x)
        beyond += std::fabs(v) > 1.0f ? 1 : 0;
    return beyond;
}

// Each piece packed or unpacked from a copy of its own length (a read
// past it is the sanitizers' to see), into room with a guard after it.
constexpr std::size_t kGuard = 64;
// Starts and lengths that put each edge value in every lane of a step (8
// samples) and of the padded last one, with remainders of any length.
constexpr std::size_t kStarts = 17;
// Lengths run from 0 to 25, from an empty piece to three steps of 8 and one sample over. With
// starts up to 16 the pieces stay within the first 41 samples.
constexpr std::size_t kLengths = 26;

TEST_F(PcmPackingTest, EveryPathPacksTheBytesLibsndfileWrites)
{
    // The edges go first because the short pieces are cut from the front of the list.
    std::vector<float> samples = Edges();
    const std::vector<float> more = Awkward();
    samples.insert(samples.end(), more.begin(), more.end());
    for (const RawCase& c : kRawCases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        const std::string theirs = Path("theirs.raw");
        SF_INFO info{0, 44100, 1, c.format, 0, 0};
        SNDFILE* file = sf_open(theirs.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        ASSERT_EQ(sf_write_float(file, samples.data(), static_cast<sf_count_t>(samples.size())),
                  static_cast<sf_count_t>(samples.size()));
        sf_close(file);
        const std::string expected = Bytes(theirs);
        const auto bytes = static_cast<std::size_t>(c.layout.bytes);
        // With no header, sample i starts at byte i * bytes. The substr below relies on that.
        ASSERT_EQ(expected.size(), samples.size() * bytes);

        for (const ESimdPath path : RunnableSimdPaths()) {
            SCOPED_TRACE(SimdPathName(path));
            // The path is set in a copy of the layout, so no forced path is needed around the
            // direct calls.
            PcmLayout layout = c.layout;
            layout.path = path;
            // Packs n samples from first on and returns their bytes. The checks inside are EXPECT
            // because an ASSERT cannot be used in a function that returns a value.
            const auto pack = [&](std::size_t first, std::size_t n) {
                const std::vector<float> from(samples.begin() + first, samples.begin() + first + n);
                const std::string guard(kGuard, '\x5a');
                std::string out(n * bytes, '\0');
                out += guard;
                const int64_t beyond = PackPcm(from.data(), n, layout, reinterpret_cast<unsigned char*>(out.data()));
                // The guard sits directly after the last packed byte, so a vector store that runs
                // over the end changes it.
                EXPECT_EQ(out.substr(n * bytes), guard);
                EXPECT_EQ(beyond, BeyondFullScale(from));
                out.resize(n * bytes);
                return out;
            };
            EXPECT_TRUE(pack(0, samples.size()) == expected);
            // For instance, with 3-byte samples, first = 3 and n = 10 must match 30 bytes of the
            // reference from byte 9 on. At n = 0 nothing may be written and the count must be 0.
            for (std::size_t first = 0; first < kStarts; ++first)
                for (std::size_t n = 0; n < kLengths; ++n)
                    ASSERT_EQ(pack(first, n), expected.substr(first * bytes, n * bytes)) << n << " from " << first;
        }
    }
}

TEST_F(PcmPackingTest, EveryPathUnpacksTheSamplesLibsndfileReads)
{
    const std::vector<float> values = Edges();
    // Made once outside the loop, so each format continues the sequence instead of starting it
    // again.
    cadenz::test::Noise noise(5);
    for (const RawCase& c : kRawCases) {
        SCOPED_TRACE("format " + std::to_string(c.format));
        const auto bytes = static_cast<std::size_t>(c.layout.bytes);
        // The edges' own bytes, then any bytes at all: the lowest bits too,
        // where a 32-bit integer rounds on its way to float.
        std::vector<unsigned char> data(values.size() * bytes);
        // The packer merely supplies input here. Both readers get the same bytes, so the
        // comparison does not depend on how they were packed.
        PackPcm(values.data(), values.size(), c.layout, data.data());
        // 24000 divides by 2, 3 and 4, so the random bytes end on a whole sample in every layout.
        for (int i = 0; i < 24000; ++i)
            data.push_back(static_cast<unsigned char>(noise.NextBits() >> 24));
        const std::size_t count = data.size() / bytes;
        const std::string file = Path("in.raw");
        // The temporary stream closes at the end of this statement, so the data is on file before
        // libsndfile opens it.
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()),
                                                    static_cast<std::streamsize>(data.size()));

        // A headerless file cannot describe itself, so the rate, the channel count and the format
        // have to be given for reading too.
        SF_INFO info{0, 44100, 1, c.format, 0, 0};
        SNDFILE* in = sf_open(file.c_str(), SFM_READ, &info);
        ASSERT_NE(in, nullptr) << sf_strerror(nullptr);
        std::vector<float> theirs(count);
        ASSERT_EQ(sf_read_float(in, theirs.data(), static_cast<sf_count_t>(count)), static_cast<sf_count_t>(count));
        sf_close(in);

        for (const ESimdPath path : RunnableSimdPaths()) {
            SCOPED_TRACE(SimdPathName(path));
            PcmLayout layout = c.layout;
            layout.path = path;
            const auto unpack = [&](std::size_t first, std::size_t n) {
                const auto at = [&](std::size_t i) { return data.begin() + static_cast<std::ptrdiff_t>(i * bytes); };
                const std::vector<unsigned char> from(at(first), at(first + n));
                // Unpacked samples lie between -1 and 1, so -2 cannot be a result. It marks the
                // guard, and a sample left unwritten inside the piece shows up as well.
                std::vector<float> out(n + kGuard, -2.0f);
                UnpackPcm(from.data(), n, layout, out.data());
                EXPECT_EQ(std::count(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), -2.0f),
                          static_cast<std::ptrdiff_t>(kGuard));
                out.resize(n);
                return out;
            };
            // The whole array in one call comes first, then the short pieces that move the values
            // across the lanes.
            EXPECT_TRUE(SameBits(unpack(0, count), theirs));
            for (std::size_t first = 0; first < kStarts; ++first)
                for (std::size_t n = 0; n < kLengths; ++n) {
                    const std::vector<float> expected(theirs.begin() + static_cast<std::ptrdiff_t>(first),
                                                      theirs.begin() + static_cast<std::ptrdiff_t>(first + n));
                    ASSERT_TRUE(SameBits(unpack(first, n), expected)) << n << " from " << first;
                }
        }
    }
}

// The file tests above depend on this: a forced path reaches the writer and the reader through the
// layout they ask for.
TEST(PcmPacking, TheLayoutTakesThePathCadenzSimdAllows)
{
    for (const ESimdPath path : RunnableSimdPaths()) {
        const cadenz::test::ScopedSimdPath simd(path);
        EXPECT_EQ(PackedLayoutOf(SF_FORMAT_WAV | SF_FORMAT_PCM_16, false).path, path) << SimdPathName(path);
    }
}

// A size of 0 bytes in the layout means that the tool does not pack the format itself.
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
    // The container and the second argument change together between these two checks, from WAV
    // with false to AIFF with true.
    EXPECT_FALSE(PackedLayoutOf(SF_FORMAT_WAV | SF_FORMAT_PCM_16, false).bigEndian);
    EXPECT_TRUE(PackedLayoutOf(SF_FORMAT_AIFF | SF_FORMAT_PCM_16, true).bigEndian);
}

}  // namespace
