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

// FLAC's metadata may hold megabytes of padding (or pictures); on a pipe
// they pass through rather than being held while the stream is opened.
std::string WithPadding(const std::string& flac, std::size_t blocks)
{
    // STREAMINFO comes first: its header byte, then 3 bytes of length.
    const std::size_t infoEnd = 4 + 4 + 34;
    const bool infoWasLast = (static_cast<unsigned char>(flac[4]) & 0x80) != 0;
    std::string out = flac.substr(0, infoEnd);
    out[4] = static_cast<char>(flac[4] & 0x7F);
    constexpr std::size_t kBlock = (1u << 24) - 1;  // the largest a block can be
    for (std::size_t b = 0; b < blocks; ++b) {
        const bool last = infoWasLast && b + 1 == blocks;
        out += static_cast<char>((last ? 0x80 : 0x00) | 1);  // PADDING
        out += static_cast<char>((kBlock >> 16) & 0xFF);
        out += static_cast<char>((kBlock >> 8) & 0xFF);
        out += static_cast<char>(kBlock & 0xFF);
        out.append(kBlock, '\0');
    }
    return out + flac.substr(infoEnd);
}

TEST_F(StandardInputTest, FlacPaddingOnAPipeIsNotHeld)
{
    std::ofstream(Path("padded.flac"), std::ios::binary)
        << WithPadding(FileBytes(Path("in.flac")), 3);
    // Both through a shell, which the test forks before it holds the 48 MB
    // (a child's peak memory counts what it shared with the test).
    const ToolRun fromFile =
        RunProgram({"bash", "-c", "exec \"$0\" -q -o file.wav padded.flac", ToolProgram()}, m_dir);
    ASSERT_EQ(fromFile.code, 0) << fromFile.err;
    const ToolRun piped = RunProgram(
        {"bash", "-c", "cat padded.flac | \"$0\" -q - -o piped.wav", ToolProgram()}, m_dir);
    ASSERT_EQ(piped.code, 0) << piped.err;
    EXPECT_TRUE(ReadAudio(Path("piped.wav")).samples == ReadAudio(Path("file.wav")).samples);
    // 48 MB of padding went by; a pipe may cost a few MB more than a file, not that.
    EXPECT_LT(piped.maxRssKb, fromFile.maxRssKb + 16 * 1024)
        << "from a file " << fromFile.maxRssKb << " KB, from a pipe " << piped.maxRssKb << " KB";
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

namespace {

// The README's pipe to a player: sox tells the type of what it reads from
// a pipe by its first read, so the WAV header must come with the samples.
TEST_F(StandardInputTest, SoxReadsThePipeWithoutBeingToldTheType)
{
    for (const char* guard : {"", "--no-guard"}) {
        SCOPED_TRACE(*guard ? guard : "with the guard");
        const ToolRun run = RunProgram(
            {"bash", "-c",
             "set -o pipefail; cat in.wav | \"$0\" -q $1 - -o - | sox - -n stat 2>&1",
             ToolProgram(), guard},
            m_dir);
        EXPECT_EQ(run.code, 0) << run.out << run.err;
        EXPECT_NE(run.out.find("Samples read:            529200"), std::string::npos) << run.out;
    }
}

}  // namespace
