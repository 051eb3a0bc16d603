// The summary line of one file: the count's number agrees with it, and the
// guard's gain never reads as "-0.0 dB".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/cadenz/run/FileJob.h"

namespace {

FileTask TaskFor(const std::string& input)
{
    FileTask task;
    task.input = input;
    task.output.path = "out.wav";
    return task;
}

std::vector<BeatMark> Beats(int count)
{
    std::vector<BeatMark> beats;
    for (int i = 0; i < count; ++i)
        beats.push_back({0.5 * i, 120.0});
    return beats;
}

struct CountCase {
    int beats;
    const char* shown;
};

TEST(ResultLineTest, TheBeatCountTakesItsNumber)
{
    const CountCase cases[] = {
        {0, "in.wav -> out.wav: 0 beats, so no tempo"},
        {1, "in.wav -> out.wav: 1 beat, too few for a tempo"},
        {2, "in.wav -> out.wav: 2 beats, too few for a tempo"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.beats);
        FileResult result;
        result.beats = Beats(c.beats);
        EXPECT_EQ(DescribeResult(TaskFor("in.wav"), result), c.shown);
    }
}

struct GainCase {
    double gainDb;
    const char* shown;  // what follows the count; empty: no guard part
};

TEST(ResultLineTest, TheGuardsGainShowsEvenWhenSmall)
{
    const GainCase cases[] = {
        {0.0, ""},
        {-1.84, "; guard: -1.8 dB to avoid clipping"},
        {-0.05, "; guard: -0.1 dB to avoid clipping"},  // the first that shows one decimal
        {-0.03, "; guard: -0.03 dB to avoid clipping"},
        {-0.004, "; guard: -0.01 dB to avoid clipping"},  // a gain, however small, is not 0
    };
    for (const GainCase& c : cases) {
        SCOPED_TRACE(c.gainDb);
        FileResult result;
        result.guard.gainDb = c.gainDb;
        result.guarded = true;
        EXPECT_EQ(DescribeResult(TaskFor("in.wav"), result),
                  std::string("in.wav -> out.wav: 0 beats, so no tempo") + c.shown);
    }
}

}  // namespace
