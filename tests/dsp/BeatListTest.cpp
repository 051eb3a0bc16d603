#include <gtest/gtest.h>

#include <vector>

#include "dsp/BeatList.h"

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

}  // namespace
