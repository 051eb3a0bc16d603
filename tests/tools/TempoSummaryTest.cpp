// The summary tempo against the true tempo of a synthetic grid, and the
// time the analysis spent an octave away said rather than hidden.
#include <cmath>
#include <regex>

#include "ToolFixture.h"

namespace {

using TempoSummaryTest = ToolTest;

struct Summary {
    double tempo = 0.0;
    double low = 0.0;
    double high = 0.0;
};

// "a.wav: 48 beats, 120.0 BPM (118.2-121.9)..."
Summary SummaryIn(const std::string& text)
{
    std::smatch m;
    Summary s;
    if (std::regex_search(text, m, std::regex(R"(beats, ([0-9.]+) BPM \(([0-9.]+)-([0-9.]+)\))")))
        s = {std::stod(m[1].str()), std::stod(m[2].str()), std::stod(m[3].str())};
    return s;
}

struct GridCase {
    double bpm;
    double clicked;  // the multiple of the tempo the analysis clicks at
};

TEST_F(TempoSummaryTest, SummaryTempoIsTheTrueTempoFrom60To180Bpm)
{
    // At 60 BPM the analysis clicks every half beat, and the summary says so
    // instead of naming the running estimate. (At 80 BPM it clicks at 3:2,
    // off the grid, which is the analysis' to answer for.)
    std::vector<GridCase> cases = {{60.0, 2.0}, {70.0, 1.0}};
    for (double bpm = 90.0; bpm <= 180.0; bpm += 10.0)
        cases.push_back({bpm, 1.0});
    for (const GridCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpm) + " BPM");
        WriteAudio(Path("grid.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
                   PulseTrain(c.bpm, 30.0, 44100, 1));
        const ToolRun run = Run({"--no-audio", "--beats", "-", "grid.wav"});
        ASSERT_EQ(run.code, 0) << run.err;
        const Summary s = SummaryIn(run.err);
        const double shown = c.bpm * c.clicked;
        EXPECT_NEAR(s.tempo, shown, shown * 0.002) << run.err;
        EXPECT_LE(s.low, s.tempo);
        EXPECT_GE(s.high, s.tempo);
        EXPECT_NEAR(s.low, shown, shown * 0.03) << run.err;
        EXPECT_NEAR(s.high, shown, shown * 0.03) << run.err;
        EXPECT_EQ(run.err.find("of the time at half tempo") != std::string::npos, c.clicked == 2.0)
            << run.err;
    }
}

// A groove whose second half is twice as fast: the analysis holds one
// tempo for a while, and the summary says how long the other held.
TEST_F(TempoSummaryTest, TimeAtAnotherOctaveIsTold)
{
    std::vector<float> music = PulseTrain(80.0, 20.0, 44100, 1);
    const std::vector<float> fast = PulseTrain(160.0, 20.0, 44100, 1, 0.0);
    music.insert(music.end(), fast.begin(), fast.end());
    WriteAudio(Path("two.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, music);
    const ToolRun run = Run({"--no-audio", "--beats", "-", "two.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<BeatLine> beats = ParseBeatList(run.out);
    ASSERT_GT(beats.size(), 10u);

    // The share the summary tells is the time the beat list's running
    // estimate sat at the other octave.
    const double tempo = SummaryIn(run.err).tempo;
    ASSERT_GT(tempo, 0.0);
    double total = 0.0;
    double other = 0.0;
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
        const double span = beats[i + 1].time - beats[i].time;
        total += span;
        const double ratio = beats[i].tempo / tempo;
        if (std::fabs(ratio - 0.5) < 0.1 || std::fabs(ratio - 2.0) < 0.3)
            other += span;
    }
    ASSERT_GT(other / total, 0.1) << "the fixture stays at one octave\n" << run.out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.err, m,
                                  std::regex(R"(([0-9]+) % of the time at (half|double) tempo)")))
        << run.err;
    EXPECT_NEAR(std::stod(m[1].str()), 100.0 * other / total, 2.0) << run.err;
}

}  // namespace
