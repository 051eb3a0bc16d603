/*
 * Feeds the meter noise or small fixed inputs and holds its results against values worked out
 * independently. The two noise tests keep their own ring of squared inputs beside each meter,
 * write to both in step and re-add the whole ring whenever a value falls due. Doubles are compared
 * for exact equality, so the order of additions matters as much as the terms.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/RMSMeter.h"
#include "support/TestNoise.h"

namespace {

// Values come every H inputs, counted from 1, and equal sqrt(sum / L) of
// the ring summed from slot 0 in order: checked bit for bit against a plain
// recomputation, for windows that are and are not multiples of the hop.
TEST(RMSMeter, ValuesAndTimingMatchAPlainWindowSum)
{
    struct Case {
        int length, hop;
    } cases[] = {{13230, 294}, {3307, 294}, {10, 3}, {7, 7}, {5, 9}};
    // 13230 is 45 hops of 294, while 3307 is 11 hops and 73 inputs, so its hops end at shifting
    // ring slots. In the last case the hop outruns the window: 9 inputs pass per value and only
    // the latest 5 count.
    for (const Case& c : cases) {
        CRMSMeter meter;
        meter.Init(c.length, c.hop);
        std::vector<double> ring(c.length, 0.0);
        int pos = 0;
        int values = 0;
        cadenz::test::Noise noise(99);
        for (int n = 1; n <= 20 * c.length + 3 * c.hop; ++n) {
            const double x = noise.Next() * (1 + n % 17);
            meter.Push(x);
            ring[pos] = x * x;
            pos = (pos + 1) % c.length;
            if (n % c.hop != 0) {
                ASSERT_EQ(meter.Ready(), false) << n;
                continue;
            }
            ASSERT_EQ(meter.Ready(), true) << n;
            double sum = 0.0;
            // Adding from the oldest input instead of slot 0 could round differently and fail the
            // exact comparison.
            for (double v : ring)
                sum += v;
            ASSERT_EQ(meter.Take(), std::sqrt(sum / c.length)) << c.length << " at " << n;
            // Taking a value clears the ready flag but keeps the value, so a second take reads the
            // same.
            EXPECT_EQ(meter.Ready(), false);
            EXPECT_EQ(meter.Take(), std::sqrt(sum / c.length));
            ++values;
        }
        EXPECT_GT(values, 0);
    }
}

// Runs of inputs stored at once, several meters measured together: the same
// bits as a plain sum, however the runs fall against the ring's wrap.
TEST(RMSMeter, RunsAndJointMeasuresMatchAPlainWindowSum)
{
    const int lengths[] = {13230, 6615, 4410, 3307};
    const int hop = 294;
    CRMSMeter meters[4];
    std::vector<std::vector<double>> rings;
    for (int k = 0; k < 4; ++k) {
        meters[k].Init(lengths[k], hop);
        rings.emplace_back(lengths[k], 0.0);
    }
    std::vector<double> input(hop);
    int pos[4] = {};
    cadenz::test::Noise noise(7);
    for (int step = 0; step < 400; ++step) {
        int left = hop;
        while (left > 0) {
            // The remainder is below left, so a run never passes the hop's end and the last one
            // lands on it exactly.
            const int run = 1 + static_cast<int>(noise.NextBits() >> 16) % left;
            for (int j = 0; j < run; ++j)
                input[j] = noise.Next() * (1 + step % 5);
            CRMSMeter* due[4];
            int count = 0;
            for (int k = 0; k < 4; ++k) {
                if (meters[k].StoreRun(input.data(), run))
                    due[count++] = &meters[k];
                for (int j = 0; j < run; ++j) {
                    rings[k][pos[k]] = input[j] * input[j];
                    pos[k] = (pos[k] + 1) % lengths[k];
                }
            }
            left -= run;
            // All four meters share one hop, so they fall due together, on the run that brings
            // left to 0.
            ASSERT_EQ(count, left == 0 ? 4 : 0);
            if (count > 0)
                CRMSMeter::MeasureAll(due, count);
        }
        for (int k = 0; k < 4; ++k) {
            double sum = 0.0;
            for (double v : rings[k])
                sum += v;
            ASSERT_EQ(meters[k].Take(), std::sqrt(sum / lengths[k])) << k << " at " << step;
        }
    }
}

TEST(RMSMeter, FirstValueCoversAPartlyEmptyWindow)
{
    CRMSMeter meter;
    meter.Init(8, 2);
    meter.Push(3.0);
    EXPECT_EQ(meter.Ready(), false);
    meter.Push(4.0);
    EXPECT_EQ(meter.Ready(), true);
    // The squares 9 and 16 are divided by the full length 8, not by the 2 inputs so far: unfilled
    // slots count as zeros.
    EXPECT_EQ(meter.Take(), std::sqrt(25.0 / 8));
}

TEST(RMSMeter, SilenceReadsZeroAndReInitForgets)
{
    CRMSMeter meter;
    meter.Init(4, 2);
    for (int n = 0; n < 6; ++n)
        meter.Push(1.0);
    // Two zeros replace only two of the four slots, so ones surviving this call would make the
    // reading sqrt(2 / 4).
    meter.Init(4, 2);
    meter.Push(0.0);
    meter.Push(0.0);
    EXPECT_EQ(meter.Take(), 0.0);
    EXPECT_EQ(meter.Length(), 4);
    EXPECT_EQ(meter.Hop(), 2);
}

}  // namespace
