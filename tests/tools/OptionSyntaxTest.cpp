// Options read as getopt reads them, as sox and ffmpeg users expect: a flag
// takes no value, "--name=" is an empty value, the last of an option given
// twice wins, and "--" ends the options.
#include <filesystem>

#include "ToolFixture.h"

namespace {

class OptionSyntaxTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        MakeInput("in.wav", 2.0);
    }

    // The preset these options save, as the profile file holds it.
    std::string SavedPreset(std::vector<std::string> args)
    {
        args.insert(args.end(), {"-q", "--save-preset", "p.ini:S"});
        const ToolRun run = Run(args);
        EXPECT_EQ(run.code, 0) << run.err;
        const std::string saved = FileBytes(Path("p.ini"));
        std::filesystem::remove(Path("p.ini"));
        return saved;
    }
};

struct RefusedCase {
    std::vector<std::string> args;
    const char* message;  // part of what standard error must say
};

TEST_F(OptionSyntaxTest, AFlagGivenAValueIsRefused)
{
    const RefusedCase cases[] = {
        {{"--force=no", "in.wav"}, "cadenz: --force takes no value (see --help)"},
        {{"--fm=0", "in.wav"}, "cadenz: --fm takes no value"},
        {{"--quiet=1", "in.wav"}, "cadenz: --quiet takes no value"},
        {{"--no-fm=", "in.wav"}, "cadenz: --no-fm takes no value"},
        {{"--no-guard=yes", "in.wav"}, "cadenz: --no-guard takes no value"},
        {{"-q=1", "in.wav"}, "cadenz: -q takes no value"},
        {{"-nq=1", "in.wav"}, "cadenz: -q takes no value"},
        {{"demo", "--click-only=true"}, "cadenz: --click-only takes no value"},
    };
    for (const RefusedCase& c : cases) {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, 1) << c.args[0] << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << "\n" << run.err;
        EXPECT_EQ(Listing(), std::vector<std::string>{"in.wav"}) << c.args[0];
    }
}

TEST_F(OptionSyntaxTest, AnEmptyValueIsRefusedAndTheNextArgumentIsNotTakenForIt)
{
    const RefusedCase cases[] = {
        {{"--volume=", "in.wav"}, "cadenz: --volume: the value is empty (see --help)"},
        {{"--volume", "", "in.wav"}, "cadenz: --volume: the value is empty"},
        {{"--quality=", "--fm", "in.wav"}, "cadenz: --quality: the value is empty"},
        {{"-o", "", "in.wav"}, "cadenz: --output: the value is empty"},
        {{"--output=", "in.wav"}, "cadenz: --output: the value is empty"},
        {{"--beats=", "in.wav"}, "cadenz: --beats: the value is empty"},
        {{"-j", "", "in.wav"}, "cadenz: --jobs: the value is empty"},
    };
    for (const RefusedCase& c : cases) {
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, 1) << c.args[0] << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args[0] << "\n" << run.err;
        EXPECT_EQ(Listing(), std::vector<std::string>{"in.wav"}) << c.args[0];
    }
}

TEST_F(OptionSyntaxTest, TheLastOfAnOptionGivenTwiceWins)
{
    struct Case {
        std::vector<std::string> args;
        const char* stored;  // the line of the saved preset that shows the winner
    };
    const Case cases[] = {
        {{"--volume", "50%", "--volume", "70%"}, "ClickVolume=22936\r\n"},
        {{"--volume=70%", "--volume", "50%"}, "ClickVolume=16383\r\n"},
        {{"--fm", "--no-fm"}, "FreqModulation=0\r\n"},
        {{"--no-fm", "--fm"}, "FreqModulation=1\r\n"},
        {{"--no-fm", "--fm", "--no-fm"}, "FreqModulation=0\r\n"},
        {{"--sound", "1", "--sound", "rim shot"}, "PresetUse=39\r\n"},
        {{"--quality", "1", "--quality=1.5"}, "Quality=49150\r\n"},
    };
    for (const Case& c : cases) {
        const std::string saved = SavedPreset(c.args);
        EXPECT_NE(saved.find(c.stored), std::string::npos) << c.args[0] << "\n" << saved;
    }

    // The output named last is the one written.
    const ToolRun run = Run({"-q", "-o", "a.wav", "--output", "b.wav", "in.wav"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"b.wav", "in.wav"}));
}

TEST_F(OptionSyntaxTest, ADoubleDashEndsTheOptions)
{
    MakeInput("-dash.wav", 2.0);
    MakeInput("--fm.wav", 2.0);
    const ToolRun run = Run({"-q", "--", "-dash.wav", "--fm.wav"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_TRUE(std::filesystem::exists(Path("-dash.cadenz.wav"))) << run.err;
    EXPECT_TRUE(std::filesystem::exists(Path("--fm.cadenz.wav"))) << run.err;

    // After it an option's name is a file's, and "demo" too.
    const ToolRun option = Run({"--", "-q"});
    EXPECT_EQ(option.code, 2) << option.err;
    EXPECT_NE(option.err.find("cadenz: -q: "), std::string::npos) << option.err;
    const ToolRun demo = Run({"--", "demo"});
    EXPECT_EQ(demo.code, 2) << demo.err;
    EXPECT_NE(demo.err.find("cadenz: demo: "), std::string::npos) << demo.err;
    EXPECT_FALSE(std::filesystem::exists(Path("cadenz-demo"))) << demo.err;

    // A value may be "--" itself, as getopt takes the next argument whole.
    const ToolRun value = Run({"--no-audio", "--beats", "--", "in.wav"});
    EXPECT_EQ(value.code, 0) << value.err;
    EXPECT_TRUE(std::filesystem::exists(Path("--"))) << value.err;
}

}  // namespace
