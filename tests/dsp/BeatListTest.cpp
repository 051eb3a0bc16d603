#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dsp/BeatList.h"
#include "support/TestNoise.h"

namespace {

std::vector<double> Times(const CBeatList& l)
{
    std::vector<double> times;
    for (int32_t i = 0; i < l.Count(); ++i)
        times.push_back(l.Time(i));
    return times;
}

// A list whose last beat fell due at `lastBeat` (above 0.3 s), now empty.
CBeatList AfterABeatAt(double lastBeat)
{
    CBeatList list;
    list.Place(lastBeat, 9.0);
    EXPECT_EQ(list.Due(lastBeat - 1e-6, 2e-6), lastBeat);
    return list;
}

TEST(BeatList, ConfirmedPredictionGathersWeight)
{
    CBeatList list;
    const double expected[] = {0.8, 1.44, 1.952, 2.3616, 2.68928, 2.951424, 3.1611392};
    for (double w : expected) {
        list.Add(0.0, 1.0, 1.0);
        ASSERT_EQ(list.Count(), 1);
        EXPECT_NEAR(list.Weight(0), w, 1e-12);
    }
    EXPECT_EQ(list.Time(0), 1.0);
}

TEST(BeatList, CloseOnesMergeTowardsTheOlderFarOnesStay)
{
    CBeatList list;
    list.Add(0.0, 1.0, 1.0);
    list.Add(0.0, 1.05, 1.0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_DOUBLE_EQ(list.Time(0), 1.0 * 0.666 + 1.05 * 0.334);
    EXPECT_DOUBLE_EQ(list.Weight(0), (0.8 + 1.0) * 0.8);

    CBeatList apart;
    apart.Add(0.0, 1.0, 1.0);
    apart.Add(0.0, 1.08, 1.0);
    EXPECT_EQ(Times(apart), (std::vector<double>{1.0, 1.08}));
    EXPECT_DOUBLE_EQ(apart.Weight(0), 0.64);
    EXPECT_DOUBLE_EQ(apart.Weight(1), 0.8);
}

TEST(BeatList, ClosestEntryWinsAndFirstOnTies)
{
    CBeatList list;
    list.Add(0.0, 1.0, 1.0);
    list.Add(0.0, 1.1, 1.0);
    list.Add(0.0, 1.05, 2.0);  // 0.05 from both: the first merges
    ASSERT_EQ(list.Count(), 2);
    EXPECT_DOUBLE_EQ(list.Time(0), 1.0 * 0.666 + 1.05 * 0.334);
    EXPECT_DOUBLE_EQ(list.Weight(0), (0.64 + 2.0) * 0.8);
    EXPECT_DOUBLE_EQ(list.Time(1), 1.1);
}

// The pass after an add pulls together entries that drifted within 75 ms,
// averaging the times and adding the later, undecayed weight.
TEST(BeatList, PassMergesEntriesThatDriftTogether)
{
    CBeatList list;
    const double times[] = {2.0, 1.5, 2.06};
    const double weights[] = {1.0, 1.0, 0.5};
    for (int i = 0; i < 3; ++i)
        list.Place(times[i], weights[i]);
    list.Add(0.0, 3.0, 1.0);
    EXPECT_EQ(Times(list), (std::vector<double>{(2.06 + 2.0) * 0.5, 1.5, 3.0}));
    EXPECT_DOUBLE_EQ(list.Weight(0), 0.8 + 0.5);
    EXPECT_DOUBLE_EQ(list.Weight(1), 0.8);
    EXPECT_DOUBLE_EQ(list.Weight(2), 0.8);
}

TEST(BeatList, PassedEntriesExpireAfterTheMerge)
{
    CBeatList list;
    list.Add(0.0, 1.0, 1.0);
    list.Add(0.0, 2.0, 1.0);
    // 1.02 merges with 1.0 to 1.00668, which has passed at now = 1.01.
    list.Add(1.01, 1.02, 1.0);
    EXPECT_EQ(Times(list), (std::vector<double>{2.0}));
    // A merge that lands after now keeps the entry.
    list.Add(1.9, 2.05, 1.0);
    ASSERT_EQ(list.Count(), 1);
    EXPECT_DOUBLE_EQ(list.Time(0), 2.0 * 0.666 + 2.05 * 0.334);
}

TEST(BeatList, DueWindowWeightAndSpacing)
{
    const double now = 1.0, dt = 1.0 / 44100;
    struct Case {
        double time, weight, lastBeat;
        bool due;
    } cases[] = {
        {1.00001, 3.5, 0.0, true},
        {1.0, 3.5, 0.0, false},     // not after now
        {1.0001, 3.5, 0.0, false},  // beyond the sample period
        {1.00001, 3.0, 0.0, false}, // weight not above 3
        {1.00001, 3.5, 0.71, false},  // within 0.3 s of the last beat
        {1.00001, 3.5, 0.69, true},
    };
    for (const Case& c : cases) {
        CBeatList list = c.lastBeat > 0 ? AfterABeatAt(c.lastBeat) : CBeatList();
        list.Place(5.0, 9.0);
        list.Place(c.time, c.weight);
        const double got = list.Due(now, dt);
        if (c.due) {
            EXPECT_EQ(got, c.time);
            EXPECT_EQ(list.LastBeat(), c.time);
            EXPECT_EQ(Times(list), (std::vector<double>{5.0}));
        } else {
            EXPECT_EQ(got, 0.0) << c.time << " " << c.weight << " " << c.lastBeat;
            EXPECT_EQ(list.Count(), 2);
            EXPECT_EQ(list.LastBeat(), c.lastBeat);
        }
    }
}

TEST(BeatList, FirstBeatNeedsATimeAboveThreeTenths)
{
    CBeatList list;
    list.Place(0.3, 10);
    EXPECT_EQ(list.Due(0.29999, 0.0001), 0.0);
}

TEST(BeatList, FullListReplacesTheLightestOnlyWithAHeavier)
{
    CBeatList list;
    for (int i = 0; i < CBeatList::kCapacity; ++i)
        ASSERT_TRUE(list.Place(10.0 + i, i == 7 ? 0.5 : 2.0));  // a second apart: nothing merges
    EXPECT_FALSE(list.Place(200.0, 1.0));
    list.Add(0.0, 100.0, 0.4);
    EXPECT_EQ(list.Count(), CBeatList::kCapacity);
    EXPECT_EQ(list.Time(7), 17.0);

    list.Add(0.0, 100.0, 3.0);
    EXPECT_EQ(list.Count(), CBeatList::kCapacity);
    EXPECT_EQ(list.Time(7), 100.0);
    EXPECT_DOUBLE_EQ(list.Weight(7), 3.0 * 0.8);
}

TEST(BeatList, RemoveKeepsTheOrder)
{
    CBeatList list;
    for (double t : {1.0, 2.0, 3.0, 4.0})
        list.Add(0.0, t, t);
    list.Remove(1);
    EXPECT_EQ(Times(list), (std::vector<double>{1.0, 3.0, 4.0}));
    EXPECT_DOUBLE_EQ(list.Weight(1), 3.0 * 0.8 * 0.8);
}

// The rule of a frame, read off the list as it stands: the first entry in
// list order strictly inside (now, now + dt), weight above 3 and more than
// 0.3 s after the last beat.
double DueByTheRule(const CBeatList& l, double now, double dt)
{
    for (int32_t i = 0; i < l.Count(); ++i) {
        const double t = l.Time(i);
        if (t > now && now + dt > t && l.Weight(i) > 3.0 && t - l.LastBeat() > 0.3)
            return t;
    }
    return 0.0;
}

bool SameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Frame by frame over a stream clock, with predictions added at cycles,
// placed and removed by hand, the answer of every frame is the rule's and
// the list after it the same: beats on the first frame after a change, on
// a frame time exactly (never due: the window is open at both ends), two in
// one window, the clock set back.
TEST(BeatList, EveryFrameAnswersAsTheRule)
{
    const double dt = 1.0 / 44100;
    cadenz::test::Noise noise(3);
    CBeatList list;
    double now = 0.0;
    int beats = 0;
    for (int frame = 0; frame < 1500000; ++frame) {
        const uint32_t r = noise.NextBits() >> 8;
        if (frame % 1000 == 0) {
            // A cycle: a prediction some frames ahead, heavy or light,
            // sometimes exactly on a frame's time or in the very next window.
            double time = now + dt * static_cast<double>(r % 20000);
            if (r % 7 == 0)
                time = now + dt * 0.5;
            else if (r % 7 == 1)
                time = now + dt;
            list.Add(now, time, r % 3 == 0 ? 0.5 : r % 3 == 1 ? 1.5 : 4.0);
        } else if (r % 5003 == 0) {
            ASSERT_TRUE(list.Place(now + dt * 0.25, 9.0) || list.Count() == CBeatList::kCapacity);
            list.Place(now + dt * 0.75, 9.0);  // a second beat in the same window
        } else if (r % 7919 == 0 && list.Count() > 0) {
            list.Remove(static_cast<int32_t>(r % static_cast<uint32_t>(list.Count())));
        } else if (r % 49999 == 0) {
            now -= 0.5;
        }
        const CBeatList before = list;
        const double expected = DueByTheRule(before, now, dt);
        const double got = list.Due(now, dt);
        ASSERT_TRUE(SameBits(got, expected)) << "frame " << frame << ": " << got << " " << expected;
        if (got != 0.0) {
            ++beats;
            ASSERT_EQ(list.LastBeat(), got);
            ASSERT_EQ(list.Count(), before.Count() - 1);
        } else {
            ASSERT_EQ(list.Count(), before.Count());
        }
        now += dt;
    }
    EXPECT_GT(beats, 40);
}

}  // namespace
