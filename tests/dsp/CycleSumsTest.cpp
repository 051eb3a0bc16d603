// The cycles' fourth-power sums, added up step by step as the resonators
// write their lines: the same bits as summing the lines at the cycle, and
// the work of a cycle spread over the steps before it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "EffectHarness.h"
#include "dsp/FloatControl.h"
#include "support/Channels.h"

using namespace cadenz::test;

namespace {

// The way the effect summed before: every cycle reads its lines at once.
void SumAtTheCycle(CCadenzEffect& e)
{
    for (CBandAnalyser& band : e.Stages().m_Bands)
        EXPECT_FALSE(band.SpreadCycles(0));
}

int64_t Additions(const CCadenzEffect& e)
{
    int64_t sum = 0;
    for (int k = 0; k < CCadenzEffect::kBands; ++k)
        sum += View(e).FourthPowerAdditions(k);
    return sum;
}

void ProcessBlock(CCadenzEffect& e, Signal& s, std::size_t first, std::size_t n)
{
    CBufferDescriptor d;
    for (auto& c : s.channels)
        d.m_Channels.PushBack(c.data() + first);
    d.m_nFrames = static_cast<int32_t>(n);
    e.DoProcess(std::move(d));
}

}  // namespace

// Frame by frame, every cycle's raw scores against the lines summed as they
// stand at that cycle, bit for bit: at several rates and qualities, and
// across a change of the interval in the middle of the stream (the cycles
// move, and the sums must follow).
TEST(CycleSums, EveryCycleHasTheSumsOfItsLines)
{
    const struct {
        uint32_t rate;
        double quality;
        double newInterval;  // 0: kept
    } cases[] = {{44100, 1.0, 0.0}, {48000, 2.0, 0.0}, {8000, 1.5, 0.0}, {44100, 1.0, 0.023}};
    for (const auto& c : cases) {
        EffectOptions o;
        o.rate = c.rate;
        o.quality = c.quality;
        auto e = MakeEffect(o, IndexedClick(500));
        Signal s = PulseTrain(c.rate, 6.0, 0.5, 0.2);
        const int m = e->m_nQuality;
        std::vector<double> want(m);
        int cycles = 0;
        for (std::size_t i = 0; i < s.Frames(); ++i) {
            if (c.newInterval != 0 && i == 3 * c.rate)
                e->m_dUpdateInterval = c.newInterval;
            ProcessBlock(*e, s, i, 1);
            const CCadenzEffectView view = View(*e);
            if (view.LastAnalysis() != view.Time())
                continue;
            ++cycles;
            for (int k = 0; k < CCadenzEffect::kBands; ++k) {
                {
                    CFloatControl control;  // the mode the analysis sums in
                    view.Band(k).FourthPowerSums(want.data());
                }
                ASSERT_EQ(std::memcmp(want.data(), view.Snapshots(k), m * sizeof(double)), 0)
                    << c.rate << " band " << k << " frame " << i;
            }
        }
        EXPECT_GT(cycles, 100) << c.rate;
    }
}

// The output of the spread sums is the output of the sums at the cycle, for
// blocks of 1 to 100 000 frames and blocks that change their size.
TEST(CycleSums, SameOutputAsSummingAtTheCycleWhateverTheBlocks)
{
    EffectOptions o;
    o.rate = 48000;
    o.quality = 2.0;
    const Signal in = PulseTrain(o.rate, 12.0, 0.47, 0.3);
    auto reference = MakeEffect(o, IndexedClick(2000));
    SumAtTheCycle(*reference);
    Signal want = in;
    want.Process(*reference, 4096);
    ASSERT_FALSE(SameBits(want.channels, in.channels));
    for (std::size_t block : {1, 2, 3, 255, 256, 257, 4097, 16384, 20000, 20001, 100000}) {
        auto e = MakeEffect(o, IndexedClick(2000));
        Signal s = in;
        s.Process(*e, block);
        EXPECT_TRUE(SameBits(s.channels, want.channels)) << block;
    }
    // Short blocks spread the sums and long ones sum at the cycle: a host
    // that changes its block size switches between the two.
    auto e = MakeEffect(o, IndexedClick(2000));
    Signal s = in;
    const std::size_t sizes[] = {256, 5000, 1, 3000, 100, 960, 20000, 64};
    for (std::size_t first = 0, n = 0; first < s.Frames(); first += sizes[n++ % 8])
        ProcessBlock(*e, s, first, std::min(sizes[n % 8], s.Frames() - first));
    EXPECT_TRUE(SameBits(s.channels, want.channels));
}

// 256-frame blocks at 48 kHz, as a host's period: the additions into scores
// that a block does stay near the mean block's, where summing at the cycle
// does them all in the block the cycle falls in. The work itself is the
// same.
TEST(CycleSums, NoBlockDoesMuchMoreThanTheMean)
{
    for (const double quality : {1.0, 2.0}) {
        EffectOptions o;
        o.rate = 48000;
        o.quality = quality;
        auto spread = MakeEffect(o, IndexedClick(500));
        auto atCycle = MakeEffect(o, IndexedClick(500));
        SumAtTheCycle(*atCycle);
        const Signal in = PulseTrain(o.rate, 16.0, 0.5, 0.2);
        Signal a = in, b = in;
        constexpr std::size_t kBlock = 256;
        // The mean from 2 s on, once every line holds a period of steps; the
        // largest block from the first on.
        const std::size_t settled = 2 * o.rate / kBlock;
        std::vector<int64_t> spreadWork, atCycleWork;
        int64_t spreadLargest = 0;
        for (std::size_t first = 0, n = 0; first + kBlock <= in.Frames(); first += kBlock, ++n) {
            const int64_t before = Additions(*spread), beforeAt = Additions(*atCycle);
            ProcessBlock(*spread, a, first, kBlock);
            ProcessBlock(*atCycle, b, first, kBlock);
            spreadLargest = std::max(spreadLargest, Additions(*spread) - before);
            if (n >= settled) {
                spreadWork.push_back(Additions(*spread) - before);
                atCycleWork.push_back(Additions(*atCycle) - beforeAt);
            }
        }
        ASSERT_TRUE(SameBits(a.channels, b.channels));
        auto mean = [](const std::vector<int64_t>& w) {
            double sum = 0;
            for (const int64_t v : w)
                sum += static_cast<double>(v);
            return sum / static_cast<double>(w.size());
        };
        const double spreadMean = mean(spreadWork), atCycleMean = mean(atCycleWork);
        const auto spreadMax = static_cast<double>(spreadLargest);
        const auto atCycleMax =
            static_cast<double>(*std::max_element(atCycleWork.begin(), atCycleWork.end()));
        EXPECT_NEAR(spreadMean, atCycleMean, 0.02 * atCycleMean) << quality;
        // A block of 256 frames holds one step of 320 or none (1.25), and a
        // cycle's block adds what the batches before it left (CCycleSums).
        EXPECT_LT(spreadMax, 2.0 * spreadMean) << quality << " " << spreadMax / spreadMean;
        // A cycle every 3.75 (quality 2) or 7.5 blocks.
        EXPECT_GT(atCycleMax, 3.0 * atCycleMean) << quality;
    }
}
