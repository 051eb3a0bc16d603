// --plot-range is held to the file and says so; open ranges run to an end.
#include <filesystem>

#include "ToolFixture.h"

namespace {

using PlotRangeTest = ToolTest;

struct RangeCase {
    const char* range;
    int code;
    const char* says;  // in the summary or the error; empty: no word about the range
};

TEST_F(PlotRangeTest, ARangeBeyondTheFileIsClippedWithAWordAndOpenRangesRunToAnEnd)
{
    MakeInput("a.wav", 3.0);
    const RangeCase cases[] = {
        {"1:00-1:30", 0, "the plot range starts after the file's end (3.0 s): the whole file is drawn"},
        {"1-10", 0, "the plot range ends at the file's end, 3.0 s"},
        {"1-", 0, ""},
        {"-2", 0, ""},
        {"-", 1, "--plot-range -: give START-END"},
        {"2-1", 1, "START before END"},
    };
    for (const RangeCase& c : cases) {
        SCOPED_TRACE(c.range);
        std::filesystem::remove(Path("p.png"));
        const ToolRun run = Run({"--no-audio", "--plot", "p.png", "--plot-range", c.range, "a.wav"});
        EXPECT_EQ(run.code, c.code) << run.err;
        if (*c.says != 0)
            EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        else
            EXPECT_EQ(run.err.find("plot range"), std::string::npos) << run.err;
        EXPECT_EQ(std::filesystem::exists(Path("p.png")), c.code == 0);
    }
}

}  // namespace
