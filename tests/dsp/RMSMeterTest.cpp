#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/RMSMeter.h"

namespace {

// Values come every H inputs, counted from 1, and equal sqrt(sum / L) of
// the ring summed from slot 0 in order: checked bit for bit against a plain
// recomputation, for windows that are and are not multiples of the hop.
TEST(RMSMeter, ValuesAndTimingMatchAPlainWindowSum)
{
    struct Case {
        int length, hop;
    } cases[] = {{13230, 294}, {3307, 294}, {10, 3}, {7, 7}, {5, 9}};
    for (const Case& c : cases) {
        CRMSMeter meter;
        meter.Init(c.length, c.hop);
        std::vector<double> ring(c.length, 0.0);
        int pos = 0;
        int values = 0;
        uint32_t seed = 99;
        for (int n = 1; n <= 20 * c.length + 3 * c.hop; ++n) {
            seed = seed * 1664525u + 1013904223u;
            const double x = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * (1 + n % 17);
            meter.Push(x);
            ring[pos] = x * x;
            pos = (pos + 1) % c.length;
            if (n % c.hop != 0) {
                ASSERT_EQ(meter.m_bReady, 0) << n;
                continue;
            }
            ASSERT_EQ(meter.m_bReady, 1) << n;
            double sum = 0.0;
            for (double v : ring)
                sum += v;
            ASSERT_EQ(meter.Take(), std::sqrt(sum / c.length)) << c.length << " at " << n;
            EXPECT_EQ(meter.m_bReady, 0);
            EXPECT_EQ(meter.Take(), std::sqrt(sum / c.length));
            ++values;
        }
        EXPECT_GT(values, 0);
    }
}

TEST(RMSMeter, FirstValueCoversAPartlyEmptyWindow)
{
    CRMSMeter meter;
    meter.Init(8, 2);
    meter.Push(3.0);
    EXPECT_EQ(meter.m_bReady, 0);
    meter.Push(4.0);
    EXPECT_EQ(meter.m_bReady, 1);
    EXPECT_EQ(meter.Take(), std::sqrt(25.0 / 8));
}

TEST(RMSMeter, SilenceReadsZeroAndReInitForgets)
{
    CRMSMeter meter;
    meter.Init(4, 2);
    for (int n = 0; n < 6; ++n)
        meter.Push(1.0);
    meter.Init(4, 2);
    meter.Push(0.0);
    meter.Push(0.0);
    EXPECT_EQ(meter.Take(), 0.0);
    EXPECT_EQ(meter.m_nLength, 4);
    EXPECT_EQ(meter.m_nHop, 2);
}

}  // namespace
