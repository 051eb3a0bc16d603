#include <gtest/gtest.h>

#include <stdexcept>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "dsp/FilterBank.h"
#include "dsp/SplitterCoefficients.h"
#include "dsp/CombHistory.h"
#include "support/TestNoise.h"

namespace {

uint64_t Bits(double v)
{
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// A bank shaped like the effect's: one comb per lag, y = g x + a y[-(L+1)],
// the longest lag setting the order, so that the last comb has no feedback.
struct CombBank {
    std::vector<int32_t> lags;
    std::vector<int32_t> scoreLength;
    CFilterBank bank;

    explicit CombBank(std::vector<int32_t> l) : lags(std::move(l))
    {
        const int32_t order = lags.back();
        std::vector<std::vector<double>> a(lags.size(), std::vector<double>(order + 1, 0.0));
        std::vector<std::vector<double>> b = a;
        std::vector<const double*> den, num;
        for (std::size_t i = 0; i < lags.size(); ++i) {
            const double alpha = std::pow(0.5, (lags[i] + 1) / 300.0);
            a[i][0] = 1;
            b[i][0] = std::sqrt(1 - alpha * alpha);
            if (lags[i] + 1 <= order)
                a[i][lags[i] + 1] = -alpha;
            den.push_back(a[i].data());
            num.push_back(b[i].data());
            scoreLength.push_back(lags[i] - static_cast<int32_t>(i % 2));
        }
        bank.Create(static_cast<int32_t>(lags.size()), order, den.data(), num.data());
    }
};

// A history too short for its taps is refused, not written past its end.
TEST(CombHistory, RefusesARingNoLongerThanItsTaps)
{
    CombBank ref({4, 6, 9});
    CCombHistory history;
    EXPECT_THROW(history.Init(ref.bank, ref.scoreLength.data(), 7), std::invalid_argument);
    EXPECT_NO_THROW(history.Init(ref.bank, ref.scoreLength.data(), 8));
}

// Stepped side by side with the bank it was built from: every line read
// back, now and up to the ring's depth in the past, holds the bits that the
// bank's line held then, and the score sums are the plain sums of those; on
// every vector path the CPU runs.
TEST(CombHistory, ReadsBackTheBanksLinesNowAndEarlier)
{
    // Six groups whose lengths spread as the effect's do, the first score
    // of none: the sums run several groups side by side and swap them as
    // they end, and each group's last slots with lanes ending apart.
    std::vector<int32_t> spread;
    for (int32_t i = 0; i < 45; ++i)
        spread.push_back(1 + 3 * i + i * i / 8);
    const std::vector<std::vector<int32_t>> banks = {
        {3, 5, 8, 13, 21, 34, 40, 41, 55, 60, 61, 64},  // the last one unfed
        {4, 6, 9, 15, 17},                              // all fed
        spread,
    };
    for (const ESimdPath path : RunnableSimdPaths())
    for (const auto& lags : banks) {
        SCOPED_TRACE(SimdPathName(path));
        CombBank ref(lags);
        ASSERT_TRUE(CCombHistory::Fits(ref.bank, ref.scoreLength.data()));
        // A power of two, and rings just above the taps that wrap often.
        const int32_t ring = lags.size() > 12 ? lags.back() + 9 : lags.size() > 6 ? 128 : 23;
        CCombHistory history;
        history.Init(ref.bank, ref.scoreLength.data(), ring);
        history.UsePath(path);
        ASSERT_EQ(history.Path(), path);
        const int32_t depth = ring - history.LongestTap();

        cadenz::test::Noise noise(5);
        std::deque<std::vector<std::vector<uint64_t>>> past;  // newest first
        for (int step = 0; step < 1500; ++step) {
            // Bursts and silences, as onsets come.
            const double x = step % 97 < 30 ? std::fabs(noise.Next()) * (step % 7) : 0.0;
            ref.bank.Process(x);
            history.Step(x);
            std::vector<std::vector<uint64_t>> lines;
            std::vector<double> raw(lags.size());
            history.FourthPowerSums(raw.data());
            for (std::size_t i = 0; i < lags.size(); ++i) {
                const CIIRFilter& f = ref.bank.Filter(static_cast<int32_t>(i));
                lines.emplace_back();
                double sum = 0.0;
                for (int32_t s = 0; s < ref.scoreLength[i]; ++s) {
                    const double v = f.SnapshotAt(s);
                    lines.back().push_back(Bits(v));
                    sum += (v * v) * (v * v);
                }
                ASSERT_EQ(Bits(raw[i]), Bits(sum)) << "comb " << i << " step " << step;
            }
            past.push_front(std::move(lines));
            if (static_cast<int32_t>(past.size()) > depth)
                past.pop_back();
            for (std::size_t ago = 0; ago < past.size(); ago += 7) {
                for (std::size_t i = 0; i < lags.size(); ++i) {
                    const int64_t then = history.Steps() - static_cast<int64_t>(ago);
                    for (std::size_t s = 0; s < past[ago][i].size(); ++s)
                        ASSERT_EQ(Bits(history.LineAt(static_cast<int32_t>(i), then, static_cast<int32_t>(s))),
                                  past[ago][i][s])
                            << "comb " << i << " slot " << s << " step " << step << " ago " << ago;
                }
            }
        }
    }
}

// A line added onto a sum in one call gives the bits of the slots read one
// by one and added in order, wherever the line lies across the ring's wrap.
TEST(CombHistory, AddsALineOntoASumAsItsSlotsOneByOne)
{
    CombBank ref({3, 5, 8, 13, 21, 34, 40, 41, 55, 60, 61, 64});
    CCombHistory history;
    // Just above the longest tap: lines start at every row and most wrap.
    const int32_t ring = 70;
    history.Init(ref.bank, ref.scoreLength.data(), ring);
    const int32_t depth = ring - history.LongestTap();
    cadenz::test::Noise noise(11);
    for (int step = 0; step < 400; ++step) {
        history.Step(step % 31 < 12 ? std::fabs(noise.Next()) : 0.0);
        for (const int32_t ago : {0, 1, depth - 1}) {
            const int64_t then = history.Steps() - ago;
            if (then < 0)
                continue;
            for (std::size_t i = 0; i < ref.lags.size(); ++i) {
                const auto c = static_cast<int32_t>(i);
                for (const int32_t n : {0, 1, ref.scoreLength[i], ref.lags[i]}) {
                    std::vector<double> acc(static_cast<std::size_t>(n));
                    for (double& v : acc)
                        v = noise.Next();
                    std::vector<double> expected = acc;
                    for (int32_t s = 0; s < n; ++s)
                        expected[s] += history.LineAt(c, then, s);
                    history.LineInto(c, then, n, acc.data());
                    for (int32_t s = 0; s < n; ++s)
                        ASSERT_EQ(Bits(acc[s]), Bits(expected[s]))
                            << "comb " << i << " slot " << s << " of " << n << " step " << step << " ago " << ago;
                }
            }
        }
    }
}

// Banks of another shape keep to the one-thread path.
TEST(CombHistory, RefusesBanksOfAnotherShape)
{
    CFilterBank splitter;
    const double* den[4];
    const double* num[4];
    for (int k = 0; k < 4; ++k) {
        den[k] = cadenz::kSplitterDen[k];
        num[k] = cadenz::kSplitterNum[k];
    }
    splitter.Create(4, cadenz::kSplitterOrder, den, num);
    const int32_t lengths[4] = {1, 1, 1, 1};
    EXPECT_FALSE(CCombHistory::Fits(splitter, lengths));

    CombBank combs({4, 6, 9, 15, 17});
    std::vector<int32_t> tooLong = combs.scoreLength;
    tooLong[1] = combs.lags[1] + 2;  // reads past its feedback tap
    EXPECT_TRUE(CCombHistory::Fits(combs.bank, combs.scoreLength.data()));
    EXPECT_FALSE(CCombHistory::Fits(combs.bank, tooLong.data()));
    combs.bank.Process(1.0);  // no longer fresh
    EXPECT_FALSE(CCombHistory::Fits(combs.bank, combs.scoreLength.data()));
}

}  // namespace
