// What the tool says when something cannot be done, or is done with less
// than asked: the cause, in the tool's own words, never a library's text or
// a count that reads wrong.
#include <nlohmann/json.hpp>

#include <filesystem>

#include "ToolFixture.h"

namespace {

using MessagesTest = ToolTest;

// A table of runs pairs each command line with its exit code, a text that standard error must
// contain and one that it must not. Two further tests cover a refusal that has to come before any
// output, and a file name that JSON cannot hold as it stands. All of them run the tool in the
// fixture's folder on inputs made there first.
struct MessageCase {
    const char* name;
    std::vector<std::string> args;
    int code;
    const char* says;
    const char* never;  // a misleading text that must not appear; may be empty
};

TEST_F(MessagesTest, EachProblemIsNamedByItsCause)
{
    MakeInput("a.wav", 3.0);
    // 300 samples at 100 Hz are three seconds of audio, so the rate and not the length rules out
    // analysis.
    WriteAudio(Path("r100.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 100,
               std::vector<float>(300, 0.1f));
    WriteAudio(Path("silent.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
               std::vector<float>(44100, 0.0f));
    std::filesystem::create_directory(Path("folder"));
    // Code 2 goes with a request that fails, 0 with a run that finishes with less than usual.
    // Writes to /dev/full fail with "No space left on device".
    const MessageCase cases[] = {
        {"a full device", {"-q", "a.wav", "-o", "/dev/full"}, 2,
         "/dev/full: cannot write: No space left on device", "to a stream"},
        {"a preset folder", {"--show-preset", "folder"}, 2, "folder: is a folder, not a preset file",
         "it is empty"},
        {"a rate with no analysis", {"r100.wav"}, 0,
         "r100.wav -> r100.cadenz.wav: 0 beats; no analysis at 100 Hz (it needs 150 Hz or more): "
         "the audio passes through without clicks",
         "0.0 BPM"},
        {"no beats", {"--no-audio", "silent.wav"}, 0, "silent.wav: 0 beats, so no tempo", "0.0 BPM"},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ToolRun run = Run(c.args);
        EXPECT_EQ(run.code, c.code) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // Searching for an empty string finds it at position 0, so without this test an empty
        // entry would always fail.
        if (*c.never != 0) {
            EXPECT_EQ(run.err.find(c.never), std::string::npos) << run.err;
        }
    }
}

TEST_F(MessagesTest, ATypeThatCannotBeStreamedIsRefusedBeforeAnyByte)
{
    MakeInput("a.wav", 3.0);
    ToolIo io;
    io.outputPipe = true;
    const ToolRun run = RunTool({"-q", "a.wav", "-t", "aiff", "-o", "-"}, m_dir, ERunAs::Caller, io);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("standard output: cannot write a .aiff file to a stream"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(run.out.size(), 0u) << "a header went out before the refusal";
}

TEST_F(MessagesTest, AFileNameThatIsNotUtf8StillGivesAJsonBeatList)
{
    // The byte 0xFF never occurs in valid UTF-8. The list must hold U+FFFD in its place, which is
    // the three bytes EF BF BD.
    const std::string name = "n\xff.wav";
    MakeInput(name, 4.0);
    const ToolRun run = Run({"--no-audio", "--beats", "b.json", name});
    ASSERT_EQ(run.code, 0) << run.err;
    const nlohmann::json list = nlohmann::json::parse(FileBytes(Path("b.json")));
    EXPECT_EQ(list.at("input").get<std::string>(), "n\xEF\xBF\xBD.wav");
    EXPECT_FALSE(list.at("beats").empty());
}

}  // namespace
