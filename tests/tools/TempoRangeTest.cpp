// --tempo-range and --tempo-hint hold the analysis to the candidate beat
// periods of those tempos, within the 47 to 181 BPM it listens for.
#include "ToolFixture.h"

namespace {

using TempoRangeTest = ToolTest;

// Reads the tempo of each beat in the printed list, so a single beat outside the range fails the
// case, even if the average fits.
TEST_F(TempoRangeTest, TheBeatsTempoStaysWithinTheRangeAsked)
{
    MakeInput("in.wav", 12.0, 120.0);
    // The hint is checked as half an octave either way: 120 / 1.4143 is about 84.8 and 120 *
    // 1.4143 about 169.7. The range ending at 181 is allowed up to 181.9.
    const struct {
        std::vector<std::string> options;
        double slowest;
        double fastest;
    } cases[] = {
        {{"--tempo-range", "60-100"}, 60.0, 100.0},
        {{"--tempo-range", "140-181"}, 140.0, 181.9},
        {{"--tempo-hint", "120"}, 120.0 / 1.4143, 120.0 * 1.4143},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options[0] + " " + c.options[1]);
        std::vector<std::string> args = {"-q", "--no-audio", "--beats", "-", "in.wav"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ToolRun run = Run(args);
        ASSERT_EQ(run.code, 0) << run.err;
        const std::vector<BeatLine> beats = ParseBeatList(run.out);
        // The loop below would pass on an empty list, so enough beats are required first.
        ASSERT_GT(beats.size(), 5u) << run.out;
        for (const BeatLine& beat : beats) {
            // With the slack of 0.01, the 60-100 case accepts 59.99 to 100.01.
            EXPECT_GE(beat.tempo, c.slowest - 0.01) << beat.time;
            EXPECT_LE(beat.tempo, c.fastest + 0.01) << beat.time;
        }
    }
}

TEST_F(TempoRangeTest, ARangeTheAnalysisCannotHearIsRefused)
{
    MakeInput("in.wav", 2.0);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--tempo-range", "200-300", "in.wav"}, "the analysis listens from 47 to 181 BPM"},
        {{"--tempo-range", "100-90", "in.wav"}, "MIN below MAX"},
        {{"--tempo-hint", "fast", "in.wav"}, "give a tempo in BPM"},
        {{"--offline", "--tempo-hint", "120", "in.wav"}, "--offline does not use it"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, 1) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // A refusal must leave nothing behind: the input is still the directory's sole entry.
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.wav"});
}

}  // namespace
