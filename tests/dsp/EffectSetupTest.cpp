/*
 * Builds effects at many sample rates and qualities and reads their inner state through View,
 * comparing it with tables worked out by hand or with formulas written out again in the test. The
 * sample rate gives an envelope rate, and that rate sizes the meters' hops and the resonators, so
 * the tests follow this chain from the divisor search to the filter coefficients. Later tests call
 * Init and FreeBuffers again on a used effect, since both must work from any earlier state. The
 * last two feed Normalize, ArgMax and Mean small vectors directly, without running a stream.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "EffectHarness.h"
#include "dsp/EnvelopeRate.h"

namespace {

using cadenz::test::EffectOptions;
using cadenz::test::MakeEffect;
using cadenz::test::View;

TEST(EffectSetup, EnvelopeRateHopAndWindowsPerSampleRate)
{
    // The hop is the rate divided by the envelope rate p, and the windows are 0.3, 0.15, 0.1 and
    // 0.075 s of samples, rounded down. For 44100 Hz, 44100 / 150 = 294, and 0.075 * 44100 =
    // 3307.5 gives 3307. For 11025 Hz the first divisor from 150 up is 175, so the hop is 63.
    struct Case {
        uint32_t rate;
        int p, hop;
        int lengths[4];
    } cases[] = {
        {44100, 150, 294, {13230, 6615, 4410, 3307}},
        {48000, 150, 320, {14400, 7200, 4800, 3600}},
        {22050, 150, 147, {6615, 3307, 2205, 1653}},
        {96000, 150, 640, {28800, 14400, 9600, 7200}},
        {32000, 160, 200, {9600, 4800, 3200, 2400}},
        {8000, 160, 50, {2400, 1200, 800, 600}},
        {11025, 175, 63, {3307, 1653, 1102, 826}},
        {150, 150, 1, {45, 22, 15, 11}},
    };
    for (const Case& c : cases) {
        EffectOptions o;
        o.rate = c.rate;
        auto e = MakeEffect(o);
        EXPECT_EQ(View(*e).EnvelopeRate(), c.p) << c.rate;
        EXPECT_EQ(View(*e).SamplePeriod(), 1.0 / c.rate);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(View(*e).Meter(k).Hop(), c.hop) << c.rate;
            EXPECT_EQ(View(*e).Meter(k).Length(), c.lengths[k]) << c.rate << " band " << k;
        }
    }
}

// The smallest divisor of at least 150 over the whole 32-bit range: counting
// up to it took seconds near 2^31 and wrapped round to a division by zero
// near 2^32.
TEST(EffectSetup, EnvelopeRateIsTheSmallestDivisorFromOneHundredFifty)
{
    // The expected value 0 means that no divisor of at least 150 exists, which holds for every
    // rate below 150. In the last row 4294967295 = 3 * 5 * 17 * 257 * 65537, so 3 * 5 * 17 = 255
    // comes just before the prime 257.
    struct Case {
        uint32_t rate, p;
    } cases[] = {
        {0, 0},
        {149, 0},
        {150, 150},
        {151, 151},
        {298, 298},  // 2 x 149: no divisor from 150 up to its square root
        {22499, 151},
        {44101, 44101},  // prime
        {44056, 5507},   // 8 x 5507
        {65521u * 65521u, 65521},  // the largest square of a prime in range
        {2147483647u, 2147483647u},
        {2147483648u, 256},
        {4294967294u, 2147483647u},
        {4294967291u, 4294967291u},  // the largest prime in range
        {4294967295u, 255},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnvelopeRateOf(c.rate), c.p) << c.rate;

    // Against a sieve of smallest divisors, for every rate up to 400 000.
    constexpr uint32_t top = 400000;
    std::vector<uint32_t> smallest(top + 1, 0);
    // Divisors are tried in rising order and an entry is written once, so the first d to reach k
    // is its smallest divisor from 150 up. Entries 0 to 149 are not reached and keep 0, the value
    // expected for rates without an envelope rate.
    for (uint32_t d = 150; d <= top; ++d)
        for (uint32_t k = d; k <= top; k += d)
            if (smallest[k] == 0)
                smallest[k] = d;
    for (uint32_t rate = 0; rate <= top; ++rate)
        ASSERT_EQ(EnvelopeRateOf(rate), smallest[rate]) << rate;
}

// Without a small divisor the resonators grow with the rate itself, and near
// 2^32 the meters' windows are gigabytes: such a rate is refused as out of
// memory, before anything is allocated, and the effect is left without an
// analysis.
TEST(EffectSetup, RatesWhoseAnalysisWouldNotFitAreRefused)
{
    // 13000000 has the small divisor 160, so its resonators stay modest; what grows with that rate
    // is the windows, the longest being 0.3 * 13000000 = 3900000 samples. The rows cover both ways
    // in which an analysis can become too large.
    struct Case {
        uint32_t rate;
        double quality;
        int p;  // 0: refused
    } cases[] = {
        {44101, 1.0, 0},        {44101, 2.0, 0},      {44056, 1.0, 0},
        {2147483647u, 1.0, 0},  {2147483648u, 1.0, 0}, {4294967291u, 1.0, 0},
        {4294967295u, 2.0, 0},  {13000000, 1.0, 0},    {12000000, 1.0, 150},
        {384000, 2.0, 150},     {44100, 2.0, 150},     {150, 2.0, 150},
        // The primes either side of the bound at quality 1.
        {4649, 1.0, 4649},      {4651, 1.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.rate << " at quality " << c.quality);
        EffectOptions o;
        o.quality = c.quality;
        // The rate is left out of the options, so the effect already holds a working analysis at
        // the default rate. The refused Init below must therefore also drop what was there before,
        // not just fail to build something new.
        auto e = MakeEffect(o);
        CadenzStreamInfo info{};
        info.nChannels = 2;
        info.nSamplesPerSec = c.rate;
        if (c.p == 0) {
            EXPECT_THROW(e->Init(info), std::bad_alloc);
            EXPECT_EQ(View(*e).Periods(), nullptr);
            EXPECT_EQ(View(*e).CombBank(0).Count(), 0);
            EXPECT_FALSE(View(*e).Meter(0).HasRing());
            // After a refusal the effect must still be usable: Process runs without resonators or
            // meters and hands the audio back unchanged, sample for sample.
            cadenz::test::Signal s = cadenz::test::PulseTrain(44100, 0.5, 0.25, 0.1);
            const cadenz::test::Signal in = s;
            s.Process(*e, 4096);
            EXPECT_EQ(s.channels, in.channels);
        } else {
            e->Init(info);
            EXPECT_EQ(View(*e).EnvelopeRate(), c.p);
            EXPECT_EQ(View(*e).CombBank(0).Count(), e->m_nQuality);
        }
    }
}

// Candidate i lies at 0.33 * (1.3 / 0.33)^(i / 100) seconds, evenly spaced on a logarithmic scale.
// The last index is 99, so 1.3 itself is not reached: the longest period is about 1.282 s.
TEST(EffectSetup, CandidatesAndResonatorsAtQualityOne)
{
    auto e = MakeEffect({});
    ASSERT_EQ(e->m_nQuality, 100);
    EXPECT_DOUBLE_EQ(e->m_dUpdateInterval, 0.04);
    EXPECT_NEAR(View(*e).Periods()[0], 0.33, 1e-15);
    EXPECT_LT(View(*e).Periods()[99], 1.3);
    EXPECT_NEAR(View(*e).Periods()[99], std::exp(std::log(0.33) + (std::log(1.3) - std::log(0.33)) * 0.99),
                1e-14);
    for (int i = 1; i < 100; ++i)
        EXPECT_GT(View(*e).Periods()[i], View(*e).Periods()[i - 1]);
    EXPECT_EQ(View(*e).PhaseLength(), 192);

    for (int band = 0; band < CCadenzEffect::kBands; ++band) {
        const CFilterBank& bank = View(*e).CombBank(band);
        ASSERT_EQ(bank.Count(), 100);
        for (int i = 0; i < 100; ++i) {
            const CIIRFilter& f = bank.Filter(i);
            EXPECT_EQ(f.Order(), 192);
            EXPECT_TRUE(f.Sparse());
            // The feedback halves an echo over two seconds whatever the period, since 2 / T echoes
            // of gain 0.5^(T / 2) multiply to 0.5. For T = 0.33 alpha is about 0.892. The input
            // gain sqrt(1 - alpha^2) then gives the impulse response a sum of squares of 1, so
            // that long and short periods can be compared.
            const double alpha = std::pow(0.5, View(*e).Periods()[i] / 2.0);
            EXPECT_NEAR(f.Num(0), std::sqrt(1 - alpha * alpha), 1e-14);
            // The 0.001 keeps a product that rounding left just under a whole number from losing a
            // step. The feedback tap sits one step beyond this lag: 150 * 0.33 = 49.5 gives lag 49
            // and tap 50. For candidate 99 the product is about 192.3, so the tap would be 193,
            // past the order of 192.
            const int lag = static_cast<int>(std::floor(150 * View(*e).Periods()[i] + 0.001));
            if (i == 99) {
                EXPECT_EQ(f.DenTaps(), 1);  // delay beyond the order: no feedback
            } else {
                ASSERT_EQ(f.DenTaps(), 2);
                EXPECT_EQ(f.DenIdx(1), lag + 1);
                EXPECT_NEAR(f.Den(lag + 1), -alpha, 1e-14);
            }
        }
    }
    EXPECT_EQ(View(*e).CombBank(0).Filter(0).DenIdx(1), 50);  // L0 = 49, delay 50 steps
}

TEST(EffectSetup, QualityGivesCandidatesAndInterval)
{
    // The candidate count is cut to a whole number, the interval is not: 1.999 gives 199
    // candidates but an interval of 0.04 / 1.999.
    for (double q : {1.5, 1.999, 2.0}) {
        EffectOptions o;
        o.quality = q;
        auto e = MakeEffect(o);
        EXPECT_EQ(e->m_nQuality, static_cast<int>(q * 100));
        EXPECT_EQ(e->m_dUpdateInterval, 0.04 / q);
        EXPECT_EQ(View(*e).CombBank(3).Count(), e->m_nQuality);
    }
}

// Values outside what the quality range gives are brought back into it, so
// the analysis never runs with too few candidates or a stuck interval.
TEST(EffectSetup, OutOfRangeQualityAndIntervalAreClamped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Count and interval are clamped separately, to 100..200 and 0.02..0.04, so 150 with 0.03
    // stays as it is although 0.04 / 1.5 is about 0.0267. A NaN compares false with both bounds
    // and has to end at 0.04 all the same.
    struct Case {
        int32_t quality;
        double interval;
        int32_t wantQuality;
        double wantInterval;
    } cases[] = {
        {0, 0.0, 100, 0.02},     {5, -1.0, 100, 0.02}, {-7, nan, 100, 0.04},
        {1000, 1.0, 200, 0.04}, {150, 0.03, 150, 0.03},
    };
    for (const Case& c : cases) {
        CCadenzEffect e;
        e.m_nQuality = c.quality;
        e.m_dUpdateInterval = c.interval;
        CadenzStreamInfo info{};
        info.nChannels = 1;
        info.nSamplesPerSec = 44100;
        e.Init(info);
        EXPECT_EQ(e.m_nQuality, c.wantQuality) << c.quality;
        EXPECT_EQ(e.m_dUpdateInterval, c.wantInterval) << c.interval;
        cadenz::test::Signal s = cadenz::test::PulseTrain(44100, 3.0, 0.5, 0.1);
        s.channels.resize(1);
        s.Process(e, 4096);
        // The signal lasts 3 s, so a last analysis later than 2.9 s shows that the updates kept
        // coming until the end.
        EXPECT_GT(View(e).LastAnalysis(), 2.9);
    }
}

TEST(EffectSetup, InitLeavesASilentClickAndFreshState)
{
    auto e = MakeEffect({});
    // The length is asserted first because the loop reads that many samples through a bare
    // pointer.
    ASSERT_EQ(View(*e).ClickLength(), 2000);
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(View(*e).Click()[i], 0.0);
    EXPECT_EQ(View(*e).BandNorm(2), 2.86);
    EXPECT_EQ(View(*e).BandNorm(3), 6.0);
    EXPECT_EQ(View(*e).ModStep(), 0);
    EXPECT_EQ(View(*e).ModDir(), 1);
    EXPECT_EQ(View(*e).Time(), 0.0);
}

TEST(EffectSetup, ReInitRebuildsAndFreeBuffersIsRepeatable)
{
    auto e = MakeEffect({});
    cadenz::test::Signal s = cadenz::test::PulseTrain(44100, 1.0, 0.5, 0.1);
    s.Process(*e, 16384);
    // Quality and rate both change without FreeBuffers in between, so Init itself has to replace
    // the old buffers and set the time back to zero.
    e->m_nQuality = 150;
    CadenzStreamInfo info{};
    info.nChannels = 2;
    info.nSamplesPerSec = 48000;
    e->Init(info);
    EXPECT_EQ(View(*e).Time(), 0.0);
    EXPECT_EQ(View(*e).CombBank(0).Count(), 150);
    EXPECT_EQ(View(*e).Meter(0).Length(), 14400);

    e->FreeBuffers();
    e->FreeBuffers();
    EXPECT_EQ(View(*e).Periods(), nullptr);
    EXPECT_EQ(View(*e).Combined(), nullptr);
    EXPECT_EQ(View(*e).PhaseAcc(), nullptr);
    for (int band = 0; band < CCadenzEffect::kBands; ++band) {
        EXPECT_EQ(View(*e).Snapshots(band), nullptr);
        EXPECT_EQ(View(*e).Scores(band), nullptr);
    }
    // The click is not part of the analysis buffers and outlasts their release.
    EXPECT_NE(View(*e).Click(), nullptr);
}

TEST(EffectAnalysisSteps, NormalizeRescalesAllButTheLastEntry)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The base is lo * (0.5 + 0.5 * (1 - lo / hi)), and an entry becomes (x - base) / (hi - base).
    // For lo 1 and hi 4 the base is 0.875, so 1 maps to 0.125 / 3.125 = 0.04 and 4 to 1. The last
    // entry takes no part in lo or hi. Flat input is a case of its own: the formula would give 1
    // for it, but zeros are wanted.
    const double third = ((1 - 1.0 / 3) * 0.5 + 0.5) * 1;  // base for lo 1, hi 3
    struct Case {
        std::vector<double> in;
        double energy;
        std::vector<double> out;
    } cases[] = {
        {{1, 2, 4, 9}, 0.0, {(1 - 0.875) / 3.125, (2 - 0.875) / 3.125, 1.0, 9}},
        {{1, 3, 2, nan}, 0.0, {(1 - third) / (3 - third), 1.0, (2 - third) / (3 - third), nan}},
        {{0, 1, 0.5, 7}, 0.0, {0, 1, 0.5, 7}},  // a zero floor passes
        {{2, 2, 2, 7}, 0.0, {0, 0, 0, 7}},      // flat
        {{0, 0, 0, 7}, 0.0, {0, 0, 0, 7}},      // silent
        {{1e-9, 0, 0, 7}, 3.0, {0, 0, 0, 7}},   // below the loudness floor
        {{2e-8, 0, 0, 7}, 3.0, {1, 0, 0, 7}},   // above it
    };
    auto e = MakeEffect({});
    for (const Case& c : cases) {
        std::vector<double> v = c.in;
        CCadenzEffectTestAccess::SetEnergySum(*e, c.energy);
        e->Normalize(v.data(), static_cast<int>(v.size()));
        for (std::size_t i = 0; i < v.size(); ++i) {
            // A NaN is unequal even to itself, so the untouched last entry needs its own check.
            if (std::isnan(c.out[i]))
                EXPECT_TRUE(std::isnan(v[i]));
            else
                EXPECT_DOUBLE_EQ(v[i], c.out[i]) << c.in[0] << " entry " << i;
        }
    }
}

// ArgMax gives the first index of the largest value above zero, hence 1 for the two threes and -1
// when nothing is positive. Mean has no such condition and takes negative values as they are.
TEST(EffectAnalysisSteps, ArgMaxAndMean)
{
    struct Case {
        std::vector<double> v;
        int argMax;
        double mean;
    } cases[] = {
        {{0, 0, 0}, -1, 0.0},
        {{-1, -2}, -1, -1.5},
        {{1, 3, 3, 2}, 1, 2.25},
        {{0, 0, 0.5}, 2, 0.5 / 3},
    };
    for (const Case& c : cases) {
        const int n = static_cast<int>(c.v.size());
        EXPECT_EQ(CCadenzEffect::ArgMax(c.v.data(), n), c.argMax);
        EXPECT_DOUBLE_EQ(CCadenzEffect::Mean(c.v.data(), n), c.mean);
    }
}

}  // namespace
