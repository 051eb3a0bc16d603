// Options and their errors, help, version and the sound list.
#include <samplerate.h>

#include <filesystem>
#include <sstream>

#include "ToolFixture.h"

namespace {

struct UsageCase {
    const char* what;
    std::vector<std::string> args;  // "IN" stands for a readable input
    const char* message;            // part of what standard error must say
};

class CommandLineTest : public ToolTest {
protected:
    // Takes the arguments by value, so the table's own "IN" entries stay as they are. The input
    // and the folder are made for every case, used or not, which is why the listing after each run
    // expects both.
    std::vector<std::string> WithInput(std::vector<std::string> args)
    {
        const std::string input = MakeInput("in.wav", 2.0);
        // Called again for each case in the same test folder; a directory that exists already
        // makes this return false, not throw.
        std::filesystem::create_directory(Path("folder"));
        for (std::string& arg : args) {
            // Only a whole argument is replaced: "IN" inside a longer one, such as
            // --click-file=IN, would reach the tool unchanged.
            if (arg == "IN")
                arg = input;
        }
        return args;
    }
};

TEST_F(CommandLineTest, BadUsageExitsWithOneAndNamesTheProblem)
{
    // The limits are tried from just outside, such as sound 50 where 49 is the last. A nan has its
    // own case because it reads as a number yet compares false with both ends of a range, so a
    // test for too small or too large alone would let it through. The negative gain is attached
    // with = so that its minus sign cannot be taken for the start of an option.
    const UsageCase cases[] = {
        {"no input", {}, "no input files"},
        {"unknown option", {"--tempo", "120", "IN"}, "--tempo"},
        {"quality below range", {"--quality", "0.5", "IN"}, "--quality"},
        {"quality above range", {"--quality", "2.5", "IN"}, "--quality"},
        {"quality not a number", {"--quality", "high", "IN"}, "--quality"},
        {"quality nan", {"--quality", "nan", "IN"}, "--quality nan: expected a number from 1.0"},
        {"quality inf", {"--quality=inf", "IN"}, "--quality inf: expected a number from 1.0"},
        {"quality without a value", {"IN", "--quality"}, "--quality needs a value"},
        {"a mistyped option", {"--volme", "3", "IN"}, "unknown option --volme; did you mean --volume?"},
        {"... with its value", {"--volme=3", "IN"}, "unknown option --volme; did you mean --volume?"},
        {"a short one", {"-x", "IN"}, "unknown option -x"},
        {"a mistyped command", {"dmeo"}, "dmeo: no such file or command; did you mean 'cadenz demo'?"},
        {"-n and -f", {"-n", "-f", "IN"}, "-n and -f cannot be given together"},
        {"an output that is a folder", {"-o", "folder", "IN"}, "folder: is a directory"},
        {"a plot that is a folder", {"--plot", "folder", "IN"}, "folder: is a directory"},
        {"demo with two folders", {"demo", "a", "b"}, "demo takes no input files, only a folder"},
        {"gain above 2", {"--volume", "2.5", "IN"}, "--volume 2.5"},
        {"negative gain", {"--volume=-0.1", "IN"}, "--volume -0.1"},
        {"percent above 200", {"--volume", "201%", "IN"}, "--volume 201%"},
        {"dB above +6", {"--volume", "+7dB", "IN"}, "--volume +7dB"},
        {"volume not a number", {"--volume", "loud", "IN"}, "--volume loud"},
        {"unknown sound name", {"--sound", "Cowbell", "IN"}, "no built-in sound"},
        {"sound index past the bank", {"--sound", "50", "IN"}, "between 0 and 49"},
        {"sound and click file", {"--sound", "1", "--click-file", "IN", "IN"}, "--click-file"},
        {"-o for two inputs", {"-o", "x.wav", "IN", "IN"}, "single input"},
        {"beats for two inputs", {"--beats", "-", "IN", "IN"}, "single input"},
        {"no jobs", {"-j", "0", "IN"}, "--jobs"},
        {"empty preset section", {"--preset", "p.ini:", "IN"}, "FILE:SECTION"},
        {"demo with inputs", {"demo", "dir", "IN"}, "demo takes no input"},
        {"demo with -o", {"demo", "-o", "x.wav"}, "demo"},
    };
    for (const UsageCase& c : cases) {
        const ToolRun run = Run(WithInput(c.args));
        EXPECT_EQ(run.code, 1) << c.what << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.what << "\n" << run.err;
        // Every line in the tool's own voice, none of the parser's.
        std::istringstream lines(run.err);
        // Searching backwards from position 0 can match only at the start of the line, so this is
        // a prefix test. An empty line fails it as well.
        for (std::string line; std::getline(lines, line);)
            EXPECT_EQ(line.rfind("cadenz: ", 0), 0u) << c.what << ": " << line;
        EXPECT_FALSE(std::filesystem::exists(Path("in.cadenz.wav"))) << c.what;
        // Compared inside the loop so that the failure names its case. The folder is shared, so a
        // stray file would go on failing the cases after it; look at the first one reported.
        EXPECT_EQ(Listing(), (std::vector<std::string>{"folder", "in.wav"})) << c.what;
    }
}

TEST_F(CommandLineTest, ADirectoryAsInputIsNamedAsOne)
{
    std::filesystem::create_directory(Path("songs"));
    const ToolRun run = Run({"songs"});
    // An input that is a directory counts as a file that could not be read, code 2, while a
    // directory given to -o or --plot is bad usage, code 1.
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("cadenz: songs: is a directory"), std::string::npos) << run.err;
}

TEST_F(CommandLineTest, HelpShowsEveryOptionItsDefaultAnExampleAndTheExitCodes)
{
    const ToolRun run = Run({"--help"});
    EXPECT_EQ(run.code, 0);
    // The text as one line of words, wherever it was wrapped.
    std::istringstream words(run.out);
    // Words are joined by single spaces, so a phrase is found even where the help breaks it over
    // two lines. The texts searched for below must therefore have single spaces themselves.
    std::string flat;
    for (std::string word; words >> word;)
        flat += word + " ";
    // Kept by hand: a new option or a changed default is checked only once its text is put here.
    for (const char* text :
         {"-o, --output", "-t, --type", "-n, --no-clobber", "-f, --force", "--quality", "--volume",
          "--sound", "--click-file", "--fm", "--no-fm", "--preset", "--save-preset",
          "--show-preset", "--list-sounds", "--beats", "--plot", "--jobs", "--quiet", "--version",
          "demo [DIR]", "Examples:", "cadenz song.flac",
          "Exit codes: 0 done, 1 bad usage, 2 a file could not be read or written",
          "An output file that exists already is not touched",
          // The defaults of the settings, and how a preset stores them.
          "(default 2.0: twice the plug-in's candidate periods", "(default 50%", "(default 10, \"Castanets\"", "--no-guard",
          "modulation of the click on (the default)", "ClickVolume=32767 is 100 %"})
        EXPECT_NE(flat.find(text), std::string::npos) << text;
    // None of the parser's own notation.
    for (const char* jargon : {"UINT", "FLOAT", "Excludes", "Needs:", "SUBCOMMAND", "INPUT"})
        EXPECT_EQ(run.out.find(jargon), std::string::npos) << jargon;
    // Uses the output as printed, because the joined text has lost the line breaks that this limit
    // is about. Exactly 80 characters still pass.
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 80u) << line;

    // The subcommand prints a help of its own, whose usage line must show the folder argument
    // once, not doubled.
    const ToolRun demo = Run({"demo", "--help"});
    EXPECT_EQ(demo.code, 0);
    EXPECT_NE(demo.out.find("Usage: cadenz [OPTIONS] demo [DIR]"), std::string::npos) << demo.out;
    EXPECT_EQ(demo.out.find("DIR DIR"), std::string::npos) << demo.out;
}

TEST_F(CommandLineTest, VersionNamesTheToolAndTheLibrariesItRunsWith)
{
    const ToolRun run = Run({"--version"});
    EXPECT_EQ(run.code, 0);
    // Matches at the start only, and pins the major version: 1.0 and 1.9 both pass, 2.0 does not.
    EXPECT_EQ(run.out.rfind("cadenz 1.", 0), 0u) << run.out;
    std::string samplerate = src_get_version();
    samplerate = samplerate.substr(0, samplerate.find(' '));
    // The expected versions are asked of the libraries at run time, so upgrading one needs no edit
    // here as long as the test and the tool use the same copy.
    EXPECT_NE(run.out.find(sf_version_string()), std::string::npos) << run.out;
    EXPECT_NE(run.out.find(samplerate), std::string::npos) << run.out;
}

TEST_F(CommandLineTest, ListSoundsShowsTheFiftySoundsWithTheirLengths)
{
    const ToolRun run = Run({"--list-sounds"});
    ASSERT_EQ(run.code, 0) << run.err;
    std::istringstream lines(run.out);
    std::vector<std::string> rows;
    for (std::string line; std::getline(lines, line);)
        rows.push_back(line);
    // An ASSERT, because the rows are indexed up to 49 below and a shorter list would be read past
    // its end.
    ASSERT_EQ(rows.size(), 50u);

    struct Expected {
        int index;
        const char* name;
        // The leading space is part of the match: " 337 samples" is not found in a row that says
        // 1337 samples.
        const char* samples;
    };
    // The first and last sounds and three between them, among them 10, which the help gives as the
    // default.
    for (const Expected& e : {Expected{0, "Acid bass drum", " 2508 samples"},
                              Expected{10, "Castanets", " 337 samples"},
                              Expected{30, "Magic Bell Flower", " 109270 samples"},
                              Expected{39, "Rim Shot", " 868 samples"},
                              Expected{49, "Ultra Drums", " 24559 samples"}}) {
        const std::string& row = rows[e.index];
        // Reads the number that opens the row, skipping blanks before it and stopping at the first
        // character that is no digit. This ties the row's position to the index that it prints,
        // the one --sound takes.
        EXPECT_EQ(std::stoi(row), e.index) << row;
        EXPECT_NE(row.find(e.name), std::string::npos) << row;
        EXPECT_NE(row.find(e.samples), std::string::npos) << row;
    }
}

}  // namespace
