// Results without audio, for every file of a batch, and the click track alone.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ToolFixture.h"

namespace fs = std::filesystem;

namespace {

using ResultsTest = ToolTest;

bool IsPng(const std::string& bytes)
{
    // Searching backwards from position 0 can only match at the start, so this tests the first
    // four bytes, and an empty file fails. The hex escape ends before P, which is no hex digit.
    return bytes.rfind("\x89PNG", 0) == 0;
}

TEST_F(ResultsTest, NoAudioWritesOnlyTheBeatsAndThePlot)
{
    MakeInput("a.wav");
    const ToolRun run = Run({"--no-audio", "--beats", "a.txt", "--plot", "a.png", "a.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The exact listing also proves that no a.cadenz.wav was made.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.png", "a.txt", "a.wav"}));
    EXPECT_GT(ParseBeatList(FileBytes(Path("a.txt"))).size(), 15u);
    EXPECT_TRUE(IsPng(FileBytes(Path("a.png"))));
    EXPECT_NE(run.err.find("a.wav: "), std::string::npos) << run.err;
    // The summary has an arrow only when it names an audio output.
    EXPECT_EQ(run.err.find("->"), std::string::npos) << run.err;

    // Standard input needs no -o when no audio is written.
    const ToolRun piped = RunTool({"--no-audio", "--beats", "-", "-"}, m_dir, ERunAs::Caller,
                                  ToolIo{FileBytes(Path("a.wav")), false});
    ASSERT_EQ(piped.code, 0) << piped.err;
    // The first dash sends the list to standard output and the last reads standard input. Both
    // routes must give the same bytes as the named files.
    EXPECT_EQ(piped.out, FileBytes(Path("a.txt")));
}

struct BatchCase {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> expected;  // the files made, beside the inputs and in out/
};

TEST_F(ResultsTest, EveryInputOfABatchGetsItsOwnBeatsAndPlot)
{
    // A plain name gets the input's stem in front, a bare extension replaces the input's, and a
    // folder receives default names, with PNG for the plot. The expected names are in sorted
    // order, as the comparison needs.
    const BatchCase cases[] = {
        {"beside each input",
         {"--beats", "beats.txt", "--plot", ".svg"},
         {"a.beats.txt", "a.cadenz.wav", "a.svg", "b.beats.txt", "b.cadenz.wav", "b.svg"}},
        {"into a folder, no audio",
         {"--no-audio", "--beats", "out/", "--plot", "out/"},
         {"out/a.beats.txt", "out/a.png", "out/b.beats.txt", "out/b.png"}},
    };
    for (const BatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty folder keeps the first case's files out of the second's list. The
        // out folder is made again each time, because a folder that does not exist is refused.
        fs::remove_all(m_dir);
        fs::create_directories(Path("out"));
        MakeInput("a.wav", 12.0, 120.0);
        MakeInput("b.wav", 12.0, 96.0);
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-j", "2", "a.wav", "b.wav"});
        const ToolRun run = Run(args);
        ASSERT_EQ(run.code, 0) << run.err;
        std::vector<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(m_dir)) {
            // Names relative to the test folder keep their out/ prefix, so a result in the wrong
            // place does not match.
            const std::string name = fs::relative(entry.path(), m_dir).string();
            if (entry.is_regular_file() && name != "a.wav" && name != "b.wav")
                made.push_back(name);
        }
        // Directory iteration has no fixed order.
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, c.expected);
        // Each list holds its own input's beats: 120 and 96 BPM.
        const std::string folder = c.expected.front().rfind("out/", 0) == 0 ? "out/" : "";
        const auto a = ParseBeatList(FileBytes(Path(folder + "a.beats.txt")));
        const auto b = ParseBeatList(FileBytes(Path(folder + "b.beats.txt")));
        ASSERT_FALSE(a.empty());
        ASSERT_FALSE(b.empty());
        // The gap between the last two beats is 60/120 = 0.5 s here and 60/96 = 0.625 s below. The
        // tolerance of 0.05 is less than their difference of 0.125, so swapped lists would fail.
        EXPECT_NEAR(a.back().time - a[a.size() - 2].time, 0.5, 0.05);
        EXPECT_NEAR(b.back().time - b[b.size() - 2].time, 0.625, 0.05);
    }
}

struct RefusedCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    // A part of the error output, not the whole of it.
    const char* message;
};

TEST_F(ResultsTest, BatchResultsKeepTheOverwritePolicyAndNameWhatCannotBe)
{
    MakeInput("a.wav");
    MakeInput("b.wav");
    fs::create_directories(Path("out"));
    fs::create_directories(Path("sub"));
    // This input shares its stem with a.wav, so in a common folder both would write
    // out/a.beats.txt.
    MakeInput("sub/a.wav");
    // The marker text shows later whether the user's file was touched.
    std::ofstream(Path("a.beats.txt")) << "mine\n";
    const RefusedCase cases[] = {
        {"an existing list", {"--no-audio", "--beats", "beats.txt", "a.wav", "b.wav"}, 1,
         "a.beats.txt: exists"},
        {"standard output for two", {"--no-audio", "--beats", "-", "a.wav", "b.wav"}, 1,
         "standard output (-) holds the beats of a single input"},
        {"a folder that is not there", {"--no-audio", "--plot", "nowhere/", "a.wav"}, 1,
         "--plot nowhere/: no such folder"},
        {"no audio with -o", {"--no-audio", "-o", "x.wav", "a.wav"}, 1,
         "--no-audio writes no audio"},
        {"two inputs into one name", {"--no-audio", "--beats", "out/", "a.wav", "sub/a.wav"}, 1,
         "would be written for both"},
    };
    // The cases share one folder, since a refused run must leave nothing behind for the next.
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
    EXPECT_EQ(FileBytes(Path("a.beats.txt")), "mine\n");
    // There is no b.beats.txt either: the existing list of one input stops the whole batch before
    // the other is written.
    EXPECT_EQ(Listing(), (std::vector<std::string>{"a.beats.txt", "a.wav", "b.wav", "out", "sub"}));

    // -n skips the input whose list exists; -f replaces it.
    ASSERT_EQ(Run({"-n", "--no-audio", "--beats", "beats.txt", "a.wav", "b.wav"}).code, 0);
    EXPECT_EQ(FileBytes(Path("a.beats.txt")), "mine\n");
    // Skipping one input is not an error, and the other still gets its list.
    EXPECT_FALSE(ParseBeatList(FileBytes(Path("b.beats.txt"))).empty());
    ASSERT_EQ(Run({"-f", "--no-audio", "--beats", "beats.txt", "a.wav", "b.wav"}).code, 0);
    EXPECT_FALSE(ParseBeatList(FileBytes(Path("a.beats.txt"))).empty());
}

TEST_F(ResultsTest, ClickOnlyIsTheMixLessTheInput)
{
    const std::string input = Path("in.wav");
    // Float samples are stored without rounding to integers or clipping at full scale, either of
    // which could break the exact comparison below.
    WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 48000, PulseTrain(120.0, 10.0, 48000, 2));
    // Both runs use the same settings apart from --click-only, so they place the same clicks.
    ASSERT_EQ(Run({"-q", "in.wav", "-o", "mix.wav"}).code, 0);
    const ToolRun run = Run({"-q", "--click-only", "in.wav", "-o", "click.wav"});
    ASSERT_EQ(run.code, 0) << run.err;

    const AudioData in = ReadAudio(input);
    const AudioData mix = ReadAudio(Path("mix.wav"));
    const AudioData click = ReadAudio(Path("click.wav"));
    EXPECT_EQ(click.info.format, in.info.format);
    EXPECT_EQ(click.info.samplerate, 48000);
    EXPECT_EQ(click.info.channels, 2);
    // The loop indexes the input by the click track's length, so a difference has to end the test
    // here.
    ASSERT_EQ(click.samples.size(), in.samples.size());
    std::size_t sounding = 0;
    for (std::size_t i = 0; i < click.samples.size(); ++i) {
        ASSERT_EQ(click.samples[i], mix.samples[i] - in.samples[i]) << "sample " << i;
        // The comparison adds 1 for each sample that is not silent.
        sounding += click.samples[i] != 0.0f;
    }
    // A silent track would pass the loop if the mix had no clicks either. Ten seconds of stereo at
    // 48000 Hz are 960000 samples, so more than 9600 must sound.
    EXPECT_GT(sounding, click.samples.size() / 100) << "no click in the track";
}

}  // namespace
