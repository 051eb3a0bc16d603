#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/BandSplitter.h"
#include "dsp/FloatControl.h"
#include "dsp/SplitterCoefficients.h"
#include "support/TestNoise.h"

namespace {

// The mix of planar channels (a host's descriptor) and of the same frames
// interleaved (the tool's) is the same, bit for bit, and so are the bands:
// one, two (the paired path, an odd frame count) and three channels, with
// samples that are not finite, which count as 0.
TEST(BandSplitter, PlanarAndInterleavedGiveTheSameBands)
{
    for (int channels : {1, 2, 3}) {
        const int32_t frames = 255;
        cadenz::test::Noise noise(static_cast<uint32_t>(channels));
        std::vector<std::vector<float>> planar(channels, std::vector<float>(frames));
        std::vector<float> interleaved(static_cast<std::size_t>(frames) * channels);
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                planar[c][i] = static_cast<float>(noise.Next());
        planar[0][7] = std::numeric_limits<float>::quiet_NaN();
        planar[channels - 1][8] = -std::numeric_limits<float>::infinity();
        planar[0][9] = -0.0f;
        for (int32_t i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved[static_cast<std::size_t>(i) * channels + c] = planar[c][i];
        CBufferDescriptor d;
        for (auto& ch : planar)
            d.m_Channels.PushBack(ch.data());
        d.m_nFrames = frames;

        CFloatControl control;
        CBandSplitter a, b;
        a.Init();
        b.Init();
        a.MixPlanar(d, 0, frames);
        b.MixInterleaved(interleaved.data(), channels, frames);
        ASSERT_EQ(std::memcmp(a.Mono(), b.Mono(), frames * sizeof(double)), 0) << channels;
        EXPECT_TRUE(std::isfinite(a.Mono()[7]) && std::isfinite(a.Mono()[8])) << channels;
        EXPECT_EQ(a.Mono()[7] * channels, channels == 1 ? 0.0 : static_cast<double>(planar[1][7]) +
                                                                    (channels == 3 ? planar[2][7] : 0.0f));
        for (int32_t at = 0; at < frames; at += 100) {
            const int32_t n = std::min(100, frames - at);
            a.Split(at, n);
            b.Split(at, n);
            for (int k = 0; k < CBandSplitter::kBands; ++k)
                ASSERT_EQ(std::memcmp(a.Band(k), b.Band(k), n * sizeof(double)), 0) << channels;
        }
    }
}

}  // namespace

namespace {

// The splitter's block form (four filters side by side) gives the bits of
// its filters stepped one input at a time, state carried across blocks of
// odd lengths (1 frame among them) and past its stretch of scratch, on
// every vector path the CPU runs, the generic one first.
TEST(BandSplitter, BlockFormGivesTheStepwiseBits)
{
    CFloatControl control;
    const double* den[CBandSplitter::kBands];
    const double* num[CBandSplitter::kBands];
    for (int k = 0; k < CBandSplitter::kBands; ++k) {
        den[k] = cadenz::kSplitterDen[k];
        num[k] = cadenz::kSplitterNum[k];
    }
    cadenz::test::Noise noise(11);
    std::vector<double> x(3000);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = noise.Next() * (i / 500 % 2 == 0 ? 1.0 : 1e-6);
    x[x.size() - 5] = 1e300;  // an overflow into infinities and NaNs at the end
    for (const ESimdPath path : RunnableSimdPaths()) {
        SCOPED_TRACE(SimdPathName(path));
        CFilterBank bank, reference;
        bank.Create(CBandSplitter::kBands, cadenz::kSplitterOrder, den, num);
        reference.Create(CBandSplitter::kBands, cadenz::kSplitterOrder, den, num);
        std::vector<std::vector<double>> bands(CBandSplitter::kBands, std::vector<double>(x.size()));
        double* out[CBandSplitter::kBands];
        for (std::size_t first = 0, run = 1; first < x.size(); first += run, run = run * 3 % 700 + 1) {
            run = std::min(run, x.size() - first);
            for (int k = 0; k < CBandSplitter::kBands; ++k)
                out[k] = bands[k].data() + first;
            bank.ProcessBlock(x.data() + first, static_cast<int32_t>(run), out, path);
            // An empty block changes nothing.
            bank.ProcessBlock(x.data() + first, 0, out, path);
        }
        for (std::size_t i = 0; i < x.size(); ++i) {
            reference.Process(x[i]);
            for (int k = 0; k < CBandSplitter::kBands; ++k) {
                const double expected = reference.Output(k);
                ASSERT_EQ(std::memcmp(&bands[k][i], &expected, sizeof(double)), 0)
                    << "band " << k << " frame " << i;
            }
        }
        for (int k = 0; k < CBandSplitter::kBands; ++k) {
            std::vector<double> line(cadenz::kSplitterOrder + 1), want(line.size());
            bank.Filter(k).SnapshotInto(line.data());
            reference.Filter(k).SnapshotInto(want.data());
            ASSERT_EQ(std::memcmp(line.data(), want.data(), line.size() * sizeof(double)), 0) << k;
        }
    }
}

// The splitter runs the widest path the CPU runs unless told otherwise, and
// its bands into the caller's arrays are those of its own scratch.
TEST(BandSplitter, SplitIntoTheCallersArraysOnEveryPath)
{
    CFloatControl control;
    const int32_t frames = 1000;
    std::vector<float> audio(2 * frames);
    cadenz::test::Noise noise(5);
    for (float& v : audio)
        v = static_cast<float>(noise.Next());
    CBandSplitter fresh;
    fresh.Init();
    EXPECT_EQ(fresh.Path(), RunnableSimdPaths().back());
    CBandSplitter reference;
    reference.Init();
    reference.UsePath(ESimdPath::Generic);
    ASSERT_EQ(reference.Path(), ESimdPath::Generic);
    std::vector<std::vector<double>> want(CBandSplitter::kBands, std::vector<double>(frames));
    for (int32_t at = 0; at < frames; at += CBandSplitter::kStretch) {
        const int32_t n = std::min(CBandSplitter::kStretch, frames - at);
        reference.MixInterleaved(audio.data() + 2 * at, 2, n);
        reference.Split(0, n);
        for (int k = 0; k < CBandSplitter::kBands; ++k)
            std::copy_n(reference.Band(k), n, want[k].data() + at);
    }
    for (const ESimdPath path : RunnableSimdPaths()) {
        CBandSplitter split;
        split.Init();
        split.UsePath(path);
        ASSERT_EQ(split.Path(), path);
        std::vector<std::vector<double>> got(CBandSplitter::kBands, std::vector<double>(frames));
        double* out[CBandSplitter::kBands];
        // The mix in one piece, the split in runs that do not keep to the stretch.
        split.MixInterleaved(audio.data(), 2, frames);
        for (int32_t at = 0, run = 1; at < frames; at += run, run = run * 7 % 611 + 1) {
            run = std::min(run, frames - at);
            for (int k = 0; k < CBandSplitter::kBands; ++k)
                out[k] = got[k].data() + at;
            split.SplitInto(at, run, out);
        }
        for (int k = 0; k < CBandSplitter::kBands; ++k)
            ASSERT_EQ(std::memcmp(got[k].data(), want[k].data(), frames * sizeof(double)), 0)
                << SimdPathName(path) << " band " << k;
    }
}

}  // namespace
