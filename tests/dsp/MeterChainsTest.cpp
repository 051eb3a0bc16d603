#include <gtest/gtest.h>

#include <vector>

#include "dsp/RMSMeter.h"
#include "dsp/MeterChains.h"
#include "support/TestNoise.h"

namespace {

// Every value of a CRMSMeter fed the same inputs, bit for bit and in hop
// order, however the runs of inputs fall against the hops and the ring's
// wrap: windows that are and are not multiples of the hop, a hop longer
// than the window, a stream that ends in the middle of a hop, more sums under
// way than one pass of registers holds on any path; on every vector path
// the CPU runs.
TEST(MeterChains, GivesEveryValueOfTheMeterBitForBit)
{
    for (const ESimdPath path : RunnableSimdPaths()) {
        SCOPED_TRACE(SimdPathName(path));
        struct Case {
            int length, hop, inputs, longestRun;
        } cases[] = {
            {13230, 294, 140000, 9000}, {6615, 294, 50000, 300}, {3307, 294, 40000, 7000},
            {4410, 294, 30000, 1},      {10, 3, 997, 25},        {7, 7, 500, 7},
            {5, 9, 400, 13},            {3000, 11, 20000, 400},
        };
        for (const Case& c : cases) {
            CRMSMeter meter;
            meter.Init(c.length, c.hop);
            CMeterChains chains;
            chains.Init(c.length, c.hop);
            chains.UsePath(path);
            ASSERT_EQ(chains.Path(), path);
            cadenz::test::Noise noise(static_cast<uint32_t>(c.length));
            std::vector<double> input, expected, values;
            for (int n = 0; n < c.inputs; ++n) {
                // Loud and quiet stretches, so that the sums span many magnitudes.
                input.push_back(noise.Next() * (n / 1000 % 3 == 0 ? 1e-3 : 2.0));
                meter.Push(input.back());
                if (meter.Ready())
                    expected.push_back(meter.Take());
            }
            for (std::size_t first = 0; first < input.size();) {
                const std::size_t run = std::min<std::size_t>(
                    1 + noise.NextBits() % c.longestRun, input.size() - first);
                chains.Store(input.data() + first, static_cast<int32_t>(run), values);
                first += run;
                ASSERT_LE(values.size(), expected.size());
            }
            chains.Finish(values);
            ASSERT_EQ(values.size(), expected.size()) << c.length << "/" << c.hop;
            for (std::size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ(values[i], expected[i]) << c.length << "/" << c.hop << " value " << i;
        }
    }
}

// A value waits at most one window after its hop, so that a stream's
// consumer is never far behind.
TEST(MeterChains, AValueComesOutWithinAWindowOfItsHop)
{
    const int length = 13230, hop = 294;
    CMeterChains chains;
    chains.Init(length, hop);
    std::vector<double> values;
    const double one = 1.0;
    for (int n = 1; n <= 10 * length; ++n) {
        chains.Store(&one, 1, values);
        const int hops = n / hop;
        ASSERT_GE(static_cast<int>(values.size()), hops - length / hop - 1) << n;
        ASSERT_LE(static_cast<int>(values.size()), hops) << n;
    }
}

}  // namespace
