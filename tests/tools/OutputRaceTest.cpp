// What the tool's outputs meet while it runs: a file that appears at the
// output's name, a second run with the same output, a kill -9. The tool's
// input is a pipe held open, so it is mid-file for as long as the test needs.
#include <csignal>
#include <fstream>

#include "ToolFixture.h"
#include "support/WaitUntil.h"

namespace {

using cadenz::test::NeverHappened;
using cadenz::test::WaitUntil;

class OutputRaceTest : public ToolTest {
protected:
    // The tool, eight seconds into a promised minute (enough to come out of
    // the stages and the writer's buffer), its output begun.
    std::unique_ptr<CToolProcess> StartMidFile(std::vector<std::string> args)
    {
        auto tool = std::make_unique<CToolProcess>(args, m_dir);
        EXPECT_TRUE(tool->Feed(MinuteHeader() + Pcm16(m_pulses)));
        EXPECT_TRUE(WaitUntil([&] { return tool->HoldsFileIn(m_dir, 45); }))
            << NeverHappened("the tool to begin its output");
        return tool;
    }

    void Put(const std::string& name, const std::string& text)
    {
        std::ofstream(Path(name), std::ios::binary) << text;
    }

    const std::vector<float> m_pulses = PulseTrain(120.0, 8.0, 44100, 2);
};

TEST_F(OutputRaceTest, AFileThatAppearsAtTheOutputsNameIsKept)
{
    auto tool = StartMidFile({"-q", "--no-guard", "-", "-o", "new.wav", "--beats", "new.txt"});
    Put("new.wav", "precious\n");
    const ToolRun run = tool->Wait();
    EXPECT_EQ(run.code, 2);
    EXPECT_NE(run.err.find("new.wav: appeared while the output was being written"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(FileBytes(Path("new.wav")), "precious\n");
    // The input's other outputs do not appear without it.
    EXPECT_EQ(Listing(), std::vector<std::string>{"new.wav"});
}

TEST_F(OutputRaceTest, WithForceTheNewOutputReplacesIt)
{
    auto tool = StartMidFile({"-q", "-f", "--no-guard", "-", "-o", "new.wav"});
    Put("new.wav", "precious\n");
    const ToolRun run = tool->Wait();
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadAudio(Path("new.wav")).info.frames, 8 * 44100);
}

TEST_F(OutputRaceTest, OfTwoRunsWithOneOutputTheSecondToFinishFails)
{
    auto first = StartMidFile({"-q", "--no-guard", "-", "-o", "both.wav"});
    auto second = StartMidFile({"-q", "--no-guard", "-", "-o", "both.wav"});
    ASSERT_TRUE(second->Feed(Pcm16(m_pulses)));
    const ToolRun firstRun = first->Wait();
    const ToolRun secondRun = second->Wait();
    EXPECT_EQ(firstRun.code, 0) << firstRun.err;
    EXPECT_EQ(secondRun.code, 2);
    EXPECT_NE(secondRun.err.find("both.wav: appeared"), std::string::npos) << secondRun.err;
    // The first run's two seconds, not the second's four.
    EXPECT_EQ(ReadAudio(Path("both.wav")).info.frames, 8 * 44100);
}

TEST_F(OutputRaceTest, AKilledRunLeavesNothingBehind)
{
    Put("old.wav", "the old output\n");
    auto tool = StartMidFile({"-q", "-f", "--no-guard", "-", "-o", "old.wav", "--beats", "b.txt",
                              "--plot", "p.png"});
    tool->Signal(SIGKILL);
    const ToolRun run = tool->WaitWithInputOpen();
    EXPECT_EQ(run.signal, SIGKILL);
    EXPECT_EQ(Listing(), std::vector<std::string>{"old.wav"});
    EXPECT_EQ(FileBytes(Path("old.wav")), "the old output\n");
}

}  // namespace
