#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/BandAnalyser.h"
#include "dsp/CycleScorer.h"
#include "support/TestNoise.h"

namespace {

bool SameBits(const std::vector<double>& a, const std::vector<double>& b)
{
    // An empty vector's data() may be null, which memcmp must not be given.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Normalize as a scan in order: the first entry above hi, below lo, wins.
void NormalizeByScan(std::vector<double>& v, double energySum)
{
    const int n = static_cast<int>(v.size());
    double hi = 0.0;
    double lo = 100000.0;
    for (int i = 0; i < n - 1; ++i) {
        if (v[i] > hi)
            hi = v[i];
        if (v[i] < lo)
            lo = v[i];
    }
    double floor = energySum / 300.0;
    if (!(floor > 0.0005))
        floor = 0.0005;
    if (hi / lo > 1.5 && hi != 0 && hi > (floor * floor) * (floor * floor)) {
        const double r = std::fabs(lo / hi);
        const double base = ((1 - r) * 0.5 + 0.5) * lo;
        for (int i = 0; i < n - 1; ++i)
            v[i] = (v[i] - base) / (hi - base);
    } else {
        for (int i = 0; i < n - 1; ++i)
            v[i] = 0;
    }
}

CCycleScorer ScorerWithEnergy(double energySum)
{
    CCycleScorer scorer;
    const double shares[CCycleScorer::kBands] = {energySum};
    scorer.SetEnergies(shares);
    return scorer;
}

// Two lanes at a time give the scan's bits: the sign of a zero minimum
// (hi / -0 is -infinity, which does not pass), NaNs passed over, ties,
// negative entries, every count from 0 to 9 entries scanned; on every vector
// path the CPU runs, the generic one first.
TEST(CycleScorer, NormalizeGivesTheScansBits)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<std::vector<double>> rows = {
        {-0.0, 0.0, 3.0, 1.0, 9.0},  {0.0, -0.0, 3.0, 1.0, 9.0}, {3.0, 1.0, -0.0, 0.0, 9.0},
        {3.0, 0.0, 1.0, -0.0, 9.0},  {3.0, -0.0, 0.0, 5.0, 9.0}, {nan, 1.0, 3.0, 9.0},       {1.0, nan, 3.0, nan, 2.0, 9.0},
        {2.0, 2.0, 2.0, 9.0},        {-1.0, 2.0, -3.0, 5.0, 9.0}, {4.0, 1.0, 4.0, 1.0, 4.0, 9.0},
        {inf, 1.0, 2.0, 9.0},        {1e-300, 1e-299, 2e-299, 9.0}, {200000.0, 300000.0, 9.0},
        {0.0, 0.0, 0.0, 9.0},        {-0.0, -0.0, 5.0},           {7.0},
        {},
    };
    cadenz::test::Noise noise(9);
    std::vector<std::vector<double>> all = rows;
    for (int n = 1; n <= 13; ++n) {
        std::vector<double> row;
        for (int i = 0; i < n; ++i)
            row.push_back(std::fabs(noise.Next()) * (i % 3 == 0 ? 1e-3 : 1.0));
        all.push_back(row);
        row[0] = -0.0;
        if (n > 2)
            row[n - 2] = 0.0;
        all.push_back(row);
    }
    for (const ESimdPath path : RunnableSimdPaths()) {
        for (const double energy : {0.0, 3.0}) {
            CCycleScorer scorer = ScorerWithEnergy(energy);
            scorer.UsePath(path);
            ASSERT_EQ(scorer.Path(), path);
            for (const std::vector<double>& row : all) {
                std::vector<double> got = row, expected = row;
                scorer.Normalize(got.data(), static_cast<int>(got.size()));
                NormalizeByScan(expected, energy);
                ASSERT_TRUE(SameBits(got, expected)) << SimdPathName(path) << ": row of " << row.size()
                                                     << " from " << (row.empty() ? 0 : row[0]);
            }
        }
    }
}

// A cycle's band scores (each raw score smoothed with its neighbours) and
// combined scores are those of the formulas entry by entry, for an even
// and an odd count of candidates.
TEST(CycleScorer, CycleScoresEveryCandidateByTheFormulas)
{
    for (const int32_t count : {100, 151}) {
        CCycleScorer scorer;
        scorer.Init(count, 150, 0.33, 1.3, 0.1);
        cadenz::test::Noise noise(static_cast<uint32_t>(count));
        std::vector<std::vector<double>> raw(CCycleScorer::kBands, std::vector<double>(count));
        for (int k = 0; k < CCycleScorer::kBands; ++k) {
            for (int32_t i = 0; i < count; ++i)
                raw[k][i] = std::fabs(noise.Next()) * (k + 1) + (i % 17 == 0 ? 1e-3 : 0.0);
            std::copy(raw[k].begin(), raw[k].end(), scorer.Snapshot(k));
        }
        const double shares[CCycleScorer::kBands] = {0.01, 0.02, 0.0, 0.03};
        scorer.SetEnergies(shares);
        // Bands of silent resonators, long enough for any candidate's phase.
        constexpr int32_t kOrder = 200;
        std::vector<double> den(kOrder + 1, 0.0), num(kOrder + 1, 0.0);
        den[0] = num[0] = 1.0;
        std::vector<const double*> dens(count, den.data()), nums(count, num.data());
        std::vector<int32_t> scoreLength(count, 1);
        CBandAnalyser bands[CCycleScorer::kBands];
        for (CBandAnalyser& band : bands) {
            band.Init(10, 5, 1.0);
            band.BuildCombs(count, kOrder, dens.data(), nums.data(), scoreLength.data());
        }
        ASSERT_GE(scorer.Cycle(1.0, bands, 0), 0) << count;
        std::vector<double> combined(count, 0.0);
        std::vector<std::vector<double>> scores(CCycleScorer::kBands, std::vector<double>(count));
        for (int k = 0; k < CCycleScorer::kBands; ++k) {
            const std::vector<double>& r = raw[k];
            std::vector<double>& s = scores[k];
            s[0] = r[0];
            for (int32_t i = 1; i < count - 1; ++i)
                s[i] = (0.5 * r[i - 1] + r[i] + 0.5 * r[i + 1]) * 0.5;
            s[count - 1] = r[count - 1];
            NormalizeByScan(s, 0.06);
            const std::vector<double> got(scorer.Scores(k), scorer.Scores(k) + count);
            ASSERT_TRUE(SameBits(got, s)) << count << " band " << k;
        }
        for (int32_t i = 0; i < count; ++i)
            combined[i] = (scores[0][i] + scores[1][i] + scores[2][i] + scores[3][i]) * 0.1;
        NormalizeByScan(combined, 0.06);
        const std::vector<double> got(scorer.Combined(), scorer.Combined() + count);
        ASSERT_TRUE(SameBits(got, combined)) << count;
    }
}

// The per-frame form AdvanceToBeat stands for: Advance, then Due.
int32_t AdvanceFrameByFrame(CCycleScorer& scorer, CStreamClock& clock, int32_t n, double& beat)
{
    for (int32_t k = 0; k < n; ++k) {
        clock.Advance();
        beat = scorer.Due(clock.Time(), clock.SamplePeriod());
        if (beat != 0)
            return k + 1;
    }
    beat = 0.0;
    return n;
}

// Runs of frames to the next beat give what the frames one by one give: the
// same beats on the same frames, the same clock and list after, for beats on
// the first frame of a run and on its last, runs of 0 and 1 frame, an entry
// exactly on a frame's time (whose open window never holds it), an entry
// too close to the last beat and one too light.
TEST(CycleScorer, AdvanceToBeatTakesTheFramesOneByOne)
{
    const double dt = 1.0 / 44100;
    CStreamClock probe;
    probe.Reset(dt);
    std::vector<double> frameTimes;  // the clock's time after frame k
    for (int k = 0; k < 200000; ++k) {
        probe.Advance();
        frameTimes.push_back(probe.Time());
    }
    // Times inside the window of frame k: (time after k, time after k + 1).
    auto inWindow = [&](int k) { return frameTimes[k] + (frameTimes[k + 1] - frameTimes[k]) * 0.5; };
    const std::vector<std::pair<double, double>> entries = {
        {inWindow(0), 9.0},       // before the first beat can be: 0.3 s gap from 0
        {inWindow(20000), 9.0},   // the first frame of a run
        {frameTimes[40000], 9.0}, // exactly on a frame's time: never due
        {inWindow(40009), 9.0},   // the last frame of a run
        {inWindow(41000), 9.0},   // too close to the one before
        {inWindow(70000), 2.0},   // too light
        {inWindow(90000), 3.5},
        {inWindow(90001), 9.0},   // the next window, too close
        {inWindow(150000), 9.0},
    };
    // Frame 20000 the first of a run, 40009 the last of one.
    const std::vector<int32_t> runs = {1, 0, 19999, 5, 20009, 1, 1, 0, 3, 1000, 60000, 100000, 1, 1};
    CCycleScorer a, b;
    CStreamClock ca, cb;
    ca.Reset(dt);
    cb.Reset(dt);
    for (const auto& [time, weight] : entries) {
        ASSERT_TRUE(a.BeatList().Place(time, weight));
        ASSERT_TRUE(b.BeatList().Place(time, weight));
    }
    std::vector<int64_t> beatFrames;
    int64_t frame = 0;
    bool firstFrame = false, lastFrame = false;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        const int32_t n = runs[r];
        double beatA = -1.0, beatB = -1.0;
        const int32_t doneA = a.AdvanceToBeat(ca, n, beatA);
        const int32_t doneB = AdvanceFrameByFrame(b, cb, n, beatB);
        ASSERT_EQ(doneA, doneB) << "run " << r;
        ASSERT_EQ(std::memcmp(&beatA, &beatB, sizeof beatA), 0) << "run " << r;
        const double ta = ca.Time(), tb = cb.Time();
        ASSERT_EQ(std::memcmp(&ta, &tb, sizeof ta), 0) << "run " << r;
        ASSERT_EQ(a.BeatList().Count(), b.BeatList().Count());
        ASSERT_EQ(a.BeatList().LastBeat(), b.BeatList().LastBeat());
        firstFrame = firstFrame || (beatA != 0 && doneA == 1 && n > 1);
        lastFrame = lastFrame || (beatA != 0 && doneA == n && n > 1);
        frame += doneA;
        if (beatA != 0)
            beatFrames.push_back(frame - 1);
    }
    EXPECT_EQ(beatFrames, (std::vector<int64_t>{20000, 40009, 90000, 150000}));
    EXPECT_TRUE(firstFrame && lastFrame);
}

}  // namespace
