// With several files at once the summary lines come in the order the
// inputs were given, whichever file finishes first.
#include "ToolFixture.h"

namespace {

using BatchOrderTest = ToolTest;

TEST_F(BatchOrderTest, SummaryLinesComeInInputOrder)
{
    // The first input is by far the longest: it finishes last.
    MakeInput("a-long.wav", 40.0);
    const std::vector<std::string> inputs = {"a-long.wav", "b.wav", "c.wav", "missing.wav", "d.wav"};
    for (const char* name : {"b.wav", "c.wav", "d.wav"})
        MakeInput(name, 1.0);
    std::vector<std::string> args = {"--no-audio", "-j", "4"};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ToolRun run = Run(args);
    EXPECT_EQ(run.code, 2) << run.err;
    std::size_t at = 0;
    for (const std::string& input : inputs) {
        const std::size_t found = run.err.find(input + ": ", at);
        ASSERT_NE(found, std::string::npos) << input << " out of order:\n" << run.err;
        at = found;
    }
}

}  // namespace

namespace {

// -j far above what the open-file limit allows: the files wait their turn
// instead of failing with "Too many open files".
TEST_F(BatchOrderTest, ManyJobsUnderALowOpenFileLimitAllSucceed)
{
    std::string names;
    for (int i = 0; i < 24; ++i) {
        const std::string name = "f" + std::to_string(i) + ".wav";
        MakeInput(name, 1.0);
        names += " " + name;
    }
    const ToolRun run = RunProgram(
        {"bash", "-c",
         "ulimit -n 40; \"$0\" -q -j 1024 --beats d.txt --plot p.png" + names, ToolProgram()},
        m_dir);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.err.find("Too many open files"), std::string::npos) << run.err;
    EXPECT_EQ(Listing().size(), 24u * 4u);
}

}  // namespace
