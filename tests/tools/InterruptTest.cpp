// Ctrl-C, SIGTERM or SIGHUP in the middle of a file: no unfinished output
// is left behind and the tool ends by the signal, as the shell expects
// (status 130, 143 or 129 there).
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>

#include "ToolFixture.h"
#include "support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

// Whether the tool holds an unfinished output with `atLeast` bytes (more
// than a WAV header by default): it has begun its outputs and, its input
// pipe held open with nothing more in it, stays blocked for as long as the
// test needs.
bool OutputBegun(const CToolProcess& tool, const std::string& folder, std::uintmax_t atLeast = 45)
{
    return cadenz::test::WaitUntil([&] { return tool.HoldsFileIn(folder, atLeast); });
}

const std::string kNoOutputBegun = cadenz::test::NeverHappened("the tool to begin its output");

using InterruptTest = ToolTest;

TEST_F(InterruptTest, SignalsMidFileRemoveTheUnfinishedOutputs)
{
    // Enough to come out of the stages and the writer's buffer.
    const std::string audio = MinuteHeader() + Pcm16(PulseTrain(120.0, 8.0, 44100, 2));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU}) {
        SCOPED_TRACE(strsignal(signal));
        // Without the guard the output is written as the input arrives.
        CToolProcess tool({"--no-guard", "-", "-o", "out.wav", "--beats", "beats.txt", "--plot",
                           "plot.png"},
                          m_dir);
        ASSERT_TRUE(tool.Feed(audio));
        // The tool now waits for the rest of the minute, its outputs begun.
        ASSERT_TRUE(OutputBegun(tool, m_dir)) << kNoOutputBegun;
        tool.Signal(signal);
        const ToolRun run = tool.WaitWithInputOpen();
        EXPECT_EQ(run.signal, signal) << "exit code " << run.code << "\n" << run.err;
        EXPECT_NE(run.err.find("cadenz: interrupted; unfinished outputs removed"),
                  std::string::npos)
            << run.err;
        EXPECT_TRUE(Listing().empty()) << Listing().front();
    }
}

// A reader that quits early (`| head`) ends the run by SIGPIPE, as it
// would any program; nothing of the run is left.
TEST_F(InterruptTest, AReaderThatQuitsEndsTheRunAndLeavesNothing)
{
    MakeInput("in.wav", 30.0);
    const ToolRun run = RunProgram(
        {"bash", "-c", "\"$0\" -o - --beats b.txt --plot p.png in.wav | head -c 1000 >/dev/null; "
                       "exit ${PIPESTATUS[0]}",
         ToolProgram()},
        m_dir);
    EXPECT_EQ(run.code, 128 + SIGPIPE) << run.err;
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.wav"});
}

// Past `ulimit -f` the run fails with the reason and removes what it began.
TEST_F(InterruptTest, PastTheFileSizeLimitTheRunFailsWithTheReason)
{
    MakeInput("in.wav", 30.0);
    const ToolRun run = RunProgram(
        {"bash", "-c", "ulimit -f 200; exec \"$0\" -q --no-guard -o o.wav --beats b.txt in.wav",
         ToolProgram()},
        m_dir);
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(Listing(), std::vector<std::string>{"in.wav"});
}

// The guard holds the mix in a temporary file of its own until the input
// ends; a signal before then leaves nothing behind either.
TEST_F(InterruptTest, GuardedRunInterruptedLeavesNothing)
{
    CToolProcess tool({"-", "-o", "out.wav", "--beats", "beats.txt"}, m_dir);
    ASSERT_TRUE(tool.Feed(MinuteHeader() + Pcm16(PulseTrain(120.0, 2.0, 44100, 2))));
    ASSERT_TRUE(OutputBegun(tool, m_dir, 0)) << kNoOutputBegun;
    tool.Signal(SIGTERM);
    const ToolRun run = tool.WaitWithInputOpen();
    EXPECT_EQ(run.signal, SIGTERM) << "exit code " << run.code << "\n" << run.err;
    EXPECT_TRUE(Listing().empty()) << Listing().front();
}

TEST_F(InterruptTest, ASignalIgnoredAtTheStartStaysIgnored)
{
    // nohup ignores SIGHUP; the run goes on to the end of its input.
    CToolProcess tool({"-q", "--no-guard", "-", "-o", "out.wav"}, m_dir, ERunAs::Caller, false,
                      SIGHUP);
    const std::vector<float> pulses = PulseTrain(120.0, 8.0, 44100, 2);
    ASSERT_TRUE(tool.Feed(MinuteHeader() + Pcm16(pulses)));
    ASSERT_TRUE(OutputBegun(tool, m_dir)) << kNoOutputBegun;
    // Ignored and blocked by no thread, the signal is discarded as it is
    // sent: nothing of the tool's can take it later.
    const CToolProcess::SignalSets before = tool.Signals();
    ASSERT_TRUE(before.read);
    EXPECT_TRUE(before.Has(before.ignored, SIGHUP));
    EXPECT_FALSE(before.Has(before.blocked, SIGHUP)) << "a thread waits for SIGHUP";
    tool.Signal(SIGHUP);
    const CToolProcess::SignalSets after = tool.Signals();
    EXPECT_FALSE(after.Has(after.pending, SIGHUP));
    // The tool still reads: eight more seconds reach the output.
    ASSERT_TRUE(tool.Feed(Pcm16(pulses)));
    tool.CloseInput();
    const ToolRun run = tool.Wait();
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadAudio(Path("out.wav")).info.frames, 16 * 44100);
}

}  // namespace
