// `cat song.wav | cadenz - -o out.wav`: standard input is read as a file
// is, its type told by the stream itself.
#include <filesystem>
#include <fstream>

#include "ToolFixture.h"

namespace {

class StandardInputTest : public ToolTest {
protected:
    void SetUp() override
    {
        ToolTest::SetUp();
        MakeInput("in.wav", 6.0);
        ASSERT_EQ(Run({"-q", "-o", "in.flac", "--volume", "0", "in.wav"}).code, 0);
    }

    ToolRun RunPiped(const std::vector<std::string>& args, const std::string& input)
    {
        return RunTool(args, m_dir, ERunAs::Caller, ToolIo{FileBytes(Path(input)), false});
    }
};

struct PipedCase {
    const char* input;   // fed through the pipe
    const char* output;  // -o
    int format;          // the output's major format
};

TEST_F(StandardInputTest, PipedAudioGivesWhatTheFileGives)
{
    const PipedCase cases[] = {
        {"in.wav", "out.wav", SF_FORMAT_WAV},
        {"in.flac", "out.flac", SF_FORMAT_FLAC},
        {"in.flac", "flac-to.wav", SF_FORMAT_WAV},
    };
    for (const PipedCase& c : cases) {
        SCOPED_TRACE(std::string(c.input) + " -> " + c.output);
        const std::string reference = std::string("ref-") + c.output;
        ASSERT_EQ(Run({"-q", "-o", reference, c.input}).code, 0);
        const ToolRun run = RunPiped({"-", "-o", c.output}, c.input);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find("standard input -> " + std::string(c.output) + ": "),
                  std::string::npos)
            << run.err;
        const AudioData out = ReadAudio(Path(c.output));
        EXPECT_EQ(out.info.format & SF_FORMAT_TYPEMASK, c.format);
        EXPECT_TRUE(out.samples == ReadAudio(Path(reference)).samples);
    }
    // A pipe in and a pipe out, the type of the output named by -t.
    const ToolRun through =
        RunTool({"-q", "-", "-o", "-", "-t", "au"}, m_dir, ERunAs::Caller,
                ToolIo{FileBytes(Path("in.wav")), true});
    ASSERT_EQ(through.code, 0) << through.err;
    std::ofstream(Path("through.au"), std::ios::binary) << through.out;
    const AudioData au = ReadAudio(Path("through.au"));
    EXPECT_EQ(au.info.format & SF_FORMAT_TYPEMASK, SF_FORMAT_AU);
    EXPECT_TRUE(au.samples == ReadAudio(Path("ref-out.wav")).samples);
}

struct PipedError {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int code;
    const char* message;
};

TEST_F(StandardInputTest, WhatCannotWorkIsNamed)
{
    const PipedError cases[] = {
        {"no -o", {"-"}, FileBytes(Path("in.wav")), 1, "cadenz: standard input has no name"},
        {"read twice", {"-", "-", "-o", "x.wav"}, "", 1, "only once"},
        {"not audio", {"-", "-o", "x.wav"}, "plain text, not audio\n", 2,
         "cadenz: standard input: cannot read"},
    };
    for (const PipedError& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = RunTool(c.args, m_dir, ERunAs::Caller, ToolIo{c.input, false});
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(std::filesystem::exists(Path("x.wav")));
    }
}

}  // namespace
