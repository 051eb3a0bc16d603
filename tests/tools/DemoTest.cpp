// The demo needs no input, writes its four files and scores itself.
#include <filesystem>
#include <regex>

#include "ToolFixture.h"

namespace {

using DemoTest = ToolTest;

// Runs the demo command of the tool in the test's own folder and judges it by its printed text,
// the files it leaves and the audio decoded from them. The first test reads the true tempo and the
// detected figures from one run's output, then checks them against each other and against the beat
// list on disk. The second leaves out the folder name, so that two runs in one place must give two
// folders with the same result.
TEST_F(DemoTest, GrooveIsRunThroughAndItsBeatsAreScored)
{
    const ToolRun run = Run({"demo", "out"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Listing("out"), (std::vector<std::string>{"groove.beats.txt", "groove.cadenz.wav",
                                                        "groove.png", "groove.wav"}));
    std::smatch m;
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(groove at ([0-9.]+) BPM)"))) << run.out;
    // The match refers to positions in run.out and the next search overwrites it, so each figure
    // is converted before searching again.
    const double trueTempo = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(run.out, m, std::regex(R"(tempo found: ([0-9.]+) BPM)")))
        << run.out;
    const double tempo = std::stod(m[1]);
    ASSERT_TRUE(std::regex_search(
        run.out, m, std::regex(R"(beats found: ([0-9]+), ([0-9]+) of them within 70 ms)")))
        << run.out;
    const int found = std::stoi(m[1]);
    const int near = std::stoi(m[2]);

    EXPECT_NEAR(tempo, trueTempo, 2.0);
    EXPECT_GE(found, 40);
    // Nine tenths in whole numbers, without division: of 40 beats found, 36 must be near, as 360
    // >= 360.
    EXPECT_GE(near * 10, found * 9);
    EXPECT_EQ(ParseBeatList(FileBytes(Path("out/groove.beats.txt"))).size(),
              static_cast<std::size_t>(found));

    const AudioData input = ReadAudio(Path("out/groove.wav"));
    const AudioData output = ReadAudio(Path("out/groove.cadenz.wav"));
    EXPECT_EQ(input.info.channels, 2);
    EXPECT_EQ(input.info.samplerate, 44100);
    EXPECT_EQ(output.info.frames, input.info.frames);
    EXPECT_NE(output.samples, input.samples);
}

TEST_F(DemoTest, WithoutAFolderItMakesANewOneEachTimeAndQuietSaysNothing)
{
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-q", "demo"}, std::vector<std::string>{"demo", "-q"}}) {
        const ToolRun run = Run(args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.out, "");
        // Nothing of the run on standard error either (a leak checker may add its own lines).
        EXPECT_EQ(run.err.find("groove"), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
    }
    EXPECT_EQ(Listing(), (std::vector<std::string>{"cadenz-demo", "cadenz-demo-2"}));
    // Compared inside EXPECT_TRUE so that a mismatch does not print two whole audio files.
    EXPECT_TRUE(FileBytes(Path("cadenz-demo/groove.cadenz.wav")) ==
                FileBytes(Path("cadenz-demo-2/groove.cadenz.wav")));
}

}  // namespace
