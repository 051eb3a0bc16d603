/*
 * Checks the recursive filter and the bank built from it against hand-computed echoes, a plainly
 * written difference equation and each other. A filter picks a dense or a sparse path from its
 * number of non-zero coefficients, and both must give the same kind of result. Init and Create
 * take the denominator coefficients before the numerator ones. Output and the snapshots are read
 * after Process and describe the step just made.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/FilterBank.h"
#include "dsp/IIRFilter.h"
#include "dsp/SplitterCoefficients.h"

namespace {

// The filter is not reset here, so it must come straight from Init; any state left in it would add
// to the response.
std::vector<double> Impulse(CIIRFilter& f, int steps)
{
    std::vector<double> out;
    for (int n = 0; n < steps; ++n) {
        f.Process(n == 0 ? 1.0 : 0.0);
        out.push_back(f.Output());
    }
    return out;
}

TEST(IIRFilter, DensePathFirstOrderDecay)
{
    // One numerator and two denominator taps are not fewer than the order 2, so this small filter
    // takes the dense path. The results are powers of one half, which doubles hold exactly, so
    // they can be compared for equality.
    const double b[] = {1, 0, 0};
    const double a[] = {1, -0.5, 0};
    CIIRFilter f;
    f.Init(2, a, b);
    EXPECT_EQ(f.Sparse(), false);
    EXPECT_EQ(Impulse(f, 5), (std::vector<double>{1, 0.5, 0.25, 0.125, 0.0625}));
}

// The rotating state line must compute y[n] = sum bk x[n-k] - sum ak y[n-k].
TEST(IIRFilter, DensePathMatchesTheDifferenceEquation)
{
    const double* b = cadenz::kSplitterNum[3];
    const double* a = cadenz::kSplitterDen[3];
    CIIRFilter f;
    f.Init(6, a, b);
    EXPECT_EQ(f.Sparse(), false);
    EXPECT_EQ(f.DenTaps(), 7);
    EXPECT_EQ(f.NumTaps(), 7);
    std::vector<double> x(300), y(300);
    // A repeatable input between -1 and 0.99: 7919 leaves 119 modulo 200, which shares no factor
    // with 200, so the values repeat after 200 steps.
    for (int n = 0; n < 300; ++n)
        x[n] = ((n * 7919) % 200) / 100.0 - 1.0;
    for (int n = 0; n < 300; ++n) {
        double acc = 0;
        // Stopping at k = n treats everything before the first sample as zero, the state of a
        // freshly initialised filter.
        for (int k = 0; k <= 6 && k <= n; ++k)
            acc += b[k] * x[n - k] - (k > 0 ? a[k] * y[n - k] : 0.0);
        y[n] = acc;
        f.Process(x[n]);
        // The tolerance grows with the output, because the two sides add the same terms in
        // possibly different order and round differently.
        EXPECT_NEAR(f.Output(), y[n], 1e-9 * (1 + std::fabs(y[n]))) << n;
    }
}

TEST(IIRFilter, SparseCombEchoesAtItsDelay)
{
    const double b[] = {1, 0, 0, 0, 0, 0};
    // A negative denominator coefficient feeds back with a positive sign: y[n] = x[n] + 0.5 * y[n
    // - 3], so the echoes halve at steps 3, 6 and 9. One plus two taps are fewer than the order 5,
    // hence the sparse path.
    const double a[] = {1, 0, 0, -0.5, 0, 0};
    CIIRFilter f;
    f.Init(5, a, b);
    EXPECT_EQ(f.Sparse(), true);
    EXPECT_EQ(Impulse(f, 10), (std::vector<double>{1, 0, 0, 0.5, 0, 0, 0.25, 0, 0, 0.125}));
}

TEST(IIRFilter, SparseWithoutFeedbackIsAPureDelay)
{
    // A single numerator tap at index 2 brings the impulse out two steps late, scaled by 3, and
    // nothing follows.
    const double b[] = {0, 0, 3, 0, 0};
    const double a[] = {1, 0, 0, 0, 0};
    CIIRFilter f;
    f.Init(4, a, b);
    EXPECT_EQ(f.Sparse(), true);
    EXPECT_EQ(Impulse(f, 6), (std::vector<double>{0, 0, 3, 0, 0, 0}));
}

TEST(IIRFilter, PathChoiceAtTheTapBoundary)
{
    // The leading 1 of the denominator counts as a tap. The third case has 1 + 1 taps at order 2,
    // which equals the order and is therefore dense.
    struct Case {
        int order;
        std::vector<double> a, b;
        int sparse;
    } cases[] = {
        {4, {1, 0, 0, 0.5, 0}, {1, 0, 0, 0, 0.5}, 0},  // 2 + 2 taps = N: dense
        {4, {1, 0, 0, 0.5, 0}, {1, 0, 0, 0, 0}, 1},    // 2 + 1 taps < N: sparse
        {2, {1, 0, 0}, {1, 0, 0}, 0},
    };
    for (const Case& c : cases) {
        CIIRFilter f;
        f.Init(c.order, c.a.data(), c.b.data());
        EXPECT_EQ(f.Sparse(), c.sparse != 0) << c.order;
    }
}

// The line read oldest first: -aD*y for the last D outputs, then zeros,
// then the newest output.
TEST(IIRFilter, SnapshotOfACombAfterEachStep)
{
    const int order = 7, delay = 3;
    std::vector<double> b(order + 1, 0.0), a(order + 1, 0.0);
    b[0] = 0.5;
    a[0] = 1;
    a[delay] = -0.9;
    CIIRFilter f;
    f.Init(order, a.data(), b.data());
    std::vector<double> outputs;
    for (int n = 0; n < 20; ++n) {
        const double x = (n % 4 == 0) ? 1.0 + n : 0.25 * n;
        f.Process(x);
        outputs.push_back(f.Output());
        std::vector<double> snap(order + 1);
        f.SnapshotInto(snap.data());
        const int count = static_cast<int>(outputs.size());
        for (int s = 0; s < delay; ++s) {
            // Slot s holds the output that will be fed back s + 1 steps from now. After the first
            // step count is 1, so slots 0 and 1 point before the start and are zero, while slot 2
            // holds 0.9 * 0.5 = 0.45.
            const int k = count - delay + s;
            const double want = k >= 0 ? 0.9 * outputs[k] : 0.0;
            EXPECT_DOUBLE_EQ(snap[s], want) << n << " " << s;
        }
        for (int s = delay; s < order; ++s)
            EXPECT_EQ(snap[s], 0.0);
        EXPECT_EQ(snap[order], f.Output());
        for (int s = 0; s <= order; ++s)
            EXPECT_EQ(f.SnapshotAt(s), snap[s]);
    }
    f.Reset();
    // Filled with ones so that the zeros found afterwards must have been written by SnapshotInto.
    std::vector<double> snap(order + 1, 1.0);
    f.SnapshotInto(snap.data());
    EXPECT_EQ(snap, std::vector<double>(order + 1, 0.0));
    EXPECT_EQ(f.Output(), 0.0);
}

TEST(FilterBank, FromTenFiltersTheLastStaysUnfed)
{
    // Counts on both sides of ten. With input 2 and gain i + 1, filter i gives 2 * (i + 1); in a
    // bank of ten, filter 8 gives 18 and filter 9 stays at zero.
    for (int count : {4, 9, 10, 12}) {
        std::vector<std::vector<double>> a(count, {1, 0}), b(count, {1, 0});
        std::vector<const double*> pa, pb;
        for (int i = 0; i < count; ++i) {
            b[i][0] = i + 1;
            pa.push_back(a[i].data());
            pb.push_back(b[i].data());
        }
        CFilterBank bank;
        bank.Create(count, 1, pa.data(), pb.data());
        ASSERT_EQ(bank.Count(), count);
        bank.Process(2.0);
        const int fed = count >= 10 ? count - 1 : count;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(bank.Output(i), i < fed ? 2.0 * (i + 1) : 0.0) << count << " " << i;
        if (count >= 10) {
            EXPECT_EQ(bank.Filter(count - 1).SnapshotAt(0), 0.0);
            EXPECT_EQ(bank.Filter(count - 1).SnapshotAt(1), 0.0);
        }
    }
}

// A bank steps its filters as each would step alone, bit for bit, line and
// output, through many wraps of the line: combs fed together (one position
// for all), feed taps other than slot 0 among them, one whose feed slot is
// the one each step clears first, and a bank with a dense filter among
// sparse ones, which steps each on its own.
TEST(FilterBank, StepsEachFilterAsItWouldStepAlone)
{
    const int order = 13;
    struct Taps {
        int feed, back;
        double b, a;
    };
    const std::vector<Taps> combs = {{0, 4, 0.5, -0.7}, {0, 9, 0.25, -0.9}, {2, 13, 1.5, 0.3},
                                     {13, 6, 0.75, -0.5}, {0, 1, 1.0, 0.2},  {5, 0, 2.0, 0.0},
                                     {0, 12, 0.1, -0.99}, {1, 3, 0.6, -0.4}, {0, 7, 0.3, 0.8},
                                     {0, 13, 0.2, -0.6}, {4, 11, 0.9, -0.1}};
    for (const bool withDense : {false, true}) {
        std::vector<std::vector<double>> a, b;
        for (const Taps& t : combs) {
            std::vector<double> den(order + 1, 0.0), num(order + 1, 0.0);
            den[0] = 1.0;
            // A back tap of 0 stands for no feedback; writing it would overwrite the leading 1 of
            // the denominator.
            if (t.back > 0)
                den[t.back] = t.a;
            num[t.feed] = t.b;
            a.push_back(den);
            b.push_back(num);
        }
        if (withDense) {
            for (int k = 0; k <= order; ++k) {
                // The feedback coefficients add up to 0.01 * 91 = 0.91, below 1, so the dense
                // filter stays stable over the run.
                a[3][k] = k == 0 ? 1.0 : 0.01 * k;
                b[3][k] = 0.02 * (k + 1);
            }
        }
        std::vector<const double*> pa, pb;
        for (std::size_t i = 0; i < combs.size(); ++i) {
            pa.push_back(a[i].data());
            pb.push_back(b[i].data());
        }
        const int count = static_cast<int>(combs.size());
        CFilterBank bank;
        bank.Create(count, order, pa.data(), pb.data());
        std::vector<CIIRFilter> alone(combs.size());
        for (int i = 0; i < count; ++i)
            alone[i].Init(order, pa[i], pb[i]);
        ASSERT_EQ(alone[3].Sparse(), !withDense);
        for (int n = 0; n < 200; ++n) {
            const double x = n % 17 == 0 ? 1.0 + n : (n % 5) * 0.125 - 0.25;
            bank.Process(x);
            // The bank has eleven filters, so its last one is not fed. Its counterpart is left
            // unstepped as well, yet the comparison below still covers it.
            for (int i = 0; i < bank.Fed(); ++i)
                alone[i].Process(x);
            for (int i = 0; i < count; ++i) {
                std::vector<double> got(order + 1), want(order + 1);
                bank.Filter(i).SnapshotInto(got.data());
                alone[i].SnapshotInto(want.data());
                // Comparing bytes also tells 0.0 from -0.0, which an ordinary comparison would
                // take as equal.
                ASSERT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(double)), 0)
                    << "filter " << i << " step " << n << (withDense ? " (with a dense one)" : "");
                const double o = bank.Output(i), w = alone[i].Output();
                ASSERT_EQ(std::memcmp(&o, &w, sizeof o), 0) << i << " " << n;
                ASSERT_EQ(bank.Filter(i).Pos(), alone[i].Pos());
            }
        }
    }
}

}  // namespace
