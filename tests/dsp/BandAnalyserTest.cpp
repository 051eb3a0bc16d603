#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "dsp/BandAnalyser.h"
#include "support/TestNoise.h"

namespace {

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A band shaped like the effect's at a low rate, so that the windows and
// the resonators' history turn over many times: one comb per lag,
// y = g x + a y[-(L+1)], the last one unfed, each scored over its lag.
struct BandSetup {
    int32_t window, hop;
    std::vector<int32_t> lags;
    std::vector<int32_t> scoreLength;
    std::vector<std::vector<double>> den, num;

    BandSetup(int32_t w, int32_t h, std::vector<int32_t> l) : window(w), hop(h), lags(std::move(l))
    {
        const int32_t order = lags.back();
        den.assign(lags.size(), std::vector<double>(order + 1, 0.0));
        num = den;
        for (std::size_t i = 0; i < lags.size(); ++i) {
            const double alpha = std::pow(0.5, (lags[i] + 1) / 300.0);
            den[i][0] = 1;
            num[i][0] = std::sqrt(1 - alpha * alpha);
            if (lags[i] + 1 <= order)
                den[i][lags[i] + 1] = -alpha;
            scoreLength.push_back(lags[i]);
        }
    }
    void Build(CBandAnalyser& band) const
    {
        std::vector<const double*> a, b;
        for (std::size_t i = 0; i < lags.size(); ++i) {
            a.push_back(den[i].data());
            b.push_back(num[i].data());
        }
        band.Init(window, hop, 2.86);
        band.BuildCombs(static_cast<int32_t>(lags.size()), lags.back(), a.data(), b.data(),
                        scoreLength.data());
    }
};

// What a band gives at each envelope step: its share of the energy sum, its
// scores and the scored slots of two resonators' lines, as bits.
struct StepRecord {
    uint64_t share;
    std::vector<uint64_t> sums;
    std::vector<uint64_t> lines;
};

StepRecord Record(const CBandAnalyser& band, double share, const BandSetup& setup, int64_t steps)
{
    const auto count = static_cast<int32_t>(setup.lags.size());
    StepRecord r{Bits(share), {}, {}};
    std::vector<double> raw(static_cast<std::size_t>(count));
    band.FourthPowerSums(raw.data());
    for (double v : raw)
        r.sums.push_back(Bits(v));
    for (int32_t c : {0, count / 2}) {
        const int32_t n = setup.scoreLength[c];
        std::vector<double> acc(static_cast<std::size_t>(n), 0.0);
        band.AddLine(c, steps, n, acc.data());
        for (double v : acc)
            r.lines.push_back(Bits(v));
    }
    return r;
}

// Loud and quiet stretches, bursts and silence, as a band's output comes.
std::vector<double> BandInput(std::size_t n)
{
    cadenz::test::Noise noise(11);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double level = (i / 700) % 4 == 0 ? 1e-3 : ((i / 150) % 3 == 0 ? 1.5 : 0.0);
        x[i] = level * noise.Next();
    }
    return x;
}

// The direct form fed in runs of `longestRun` at most, cut at the hops.
std::vector<StepRecord> Direct(const BandSetup& setup, const std::vector<double>& x, uint32_t longestRun)
{
    CBandAnalyser band;
    setup.Build(band);
    cadenz::test::Noise runs(longestRun);
    std::vector<StepRecord> out;
    for (std::size_t at = 0; at < x.size();) {
        int32_t run = static_cast<int32_t>(1 + runs.NextBits() % longestRun);
        run = std::min({run, band.Countdown(), static_cast<int32_t>(x.size() - at)});
        if (band.Store(x.data() + at, run)) {
            CBandAnalyser* due = &band;
            CBandAnalyser::MeasureAll(&due, 1);
            const double share = band.Step();
            out.push_back(Record(band, share, setup, band.Steps()));
        }
        at += static_cast<std::size_t>(run);
    }
    return out;
}

// The streaming form fed in chunks of `longestRun` at most, whatever the hops.
std::vector<StepRecord> Streaming(const BandSetup& setup, const std::vector<double>& x, uint32_t longestRun)
{
    CBandAnalyser band;
    setup.Build(band);
    EXPECT_TRUE(band.CanStream());
    band.StartStreaming(256);
    cadenz::test::Noise runs(longestRun + 1);
    std::vector<StepRecord> out;
    std::vector<double> values;
    auto take = [&] {
        for (double v : values) {
            const double share = band.StreamStep(v);
            out.push_back(Record(band, share, setup, band.Steps()));
        }
        values.clear();
    };
    for (std::size_t at = 0; at < x.size();) {
        const auto run = static_cast<int32_t>(
            std::min<std::size_t>(1 + runs.NextBits() % longestRun, x.size() - at));
        band.StreamStore(x.data() + at, run, values);
        take();
        at += static_cast<std::size_t>(run);
    }
    band.StreamFinish(values);
    take();
    return out;
}

void ExpectSame(const std::vector<StepRecord>& want, const std::vector<StepRecord>& got,
                const char* what)
{
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t s = 0; s < want.size(); ++s) {
        ASSERT_EQ(got[s].share, want[s].share) << what << ", step " << s;
        ASSERT_EQ(got[s].sums, want[s].sums) << what << ", step " << s;
        ASSERT_EQ(got[s].lines, want[s].lines) << what << ", step " << s;
    }
}

// A band fed the same outputs gives the same shares, score sums and lines at
// every envelope step, bit for bit, however the outputs are cut into blocks
// and in either form: sample by sample, in runs up to a hop, or streamed in
// chunks longer than the window.
TEST(BandAnalyser, SameStepsWhateverTheBlocksAndTheForm)
{
    const BandSetup setups[] = {
        {300, 7, {3, 5, 8, 9, 13, 21, 34, 40, 41, 55, 60, 61, 64}},
        {45, 45, {4, 6, 9, 15, 17}},  // a hop as long as the window; all fed
    };
    for (const BandSetup& setup : setups) {
        const std::vector<double> x = BandInput(20000);
        const std::vector<StepRecord> one = Direct(setup, x, 1);
        ASSERT_GT(one.size(), 400u);
        ExpectSame(one, Direct(setup, x, 1000), "direct, runs up to the hop");
        ExpectSame(one, Streaming(setup, x, 1), "streamed sample by sample");
        ExpectSame(one, Streaming(setup, x, 2500), "streamed in long chunks");
    }
}

// The streaming form is for a fresh band only; handed back unused it is
// the direct form again.
TEST(BandAnalyser, StreamsOnlyFromFreshAndStopsOnlyUnused)
{
    const BandSetup setup(30, 5, {3, 5, 8, 13});
    CBandAnalyser band;
    setup.Build(band);
    ASSERT_TRUE(band.CanStream());
    band.StartStreaming(64);
    EXPECT_FALSE(band.CanStream());
    band.StopStreaming();
    ASSERT_TRUE(band.CanStream());

    const std::vector<double> x = BandInput(12);
    band.Store(x.data(), 3);
    EXPECT_FALSE(band.CanStream()) << "inputs stored";
    band.Store(x.data() + 3, 2);
    CBandAnalyser* due = &band;
    CBandAnalyser::MeasureAll(&due, 1);
    band.Step();
    EXPECT_FALSE(band.CanStream()) << "a step taken";
}

}  // namespace
