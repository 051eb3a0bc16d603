// Two shell loops saving presets into one profile file at once, as a user's
// scripts might: every section of both reaches the file.
#include <regex>

#include "ToolFixture.h"

namespace {

using PresetSaveRaceTest = ToolTest;

TEST_F(PresetSaveRaceTest, TwoLoopsOfAHundredSavesKeepAll200Sections)
{
    const std::string loop = "for i in $(seq 100); do \"$0\" -q --save-preset lost.ini:$1$i || "
                             "echo \"$1$i failed\"; done";
    const ToolRun run = RunProgram(
        {"bash", "-c", "bash -c '" + loop + "' \"$0\" A & bash -c '" + loop + "' \"$0\" B; wait",
         ToolProgram()},
        m_dir);
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, "") << run.err;
    const std::string text = FileBytes(Path("lost.ini"));
    for (const char* prefix : {"A", "B"}) {
        for (int i = 1; i <= 100; ++i) {
            const std::string header = "[" + std::string(prefix) + std::to_string(i) + "]\r\n";
            EXPECT_NE(text.find(header), std::string::npos) << header << " is lost";
        }
    }
    const std::regex section("^\\[[AB][0-9]+\\]\\r$", std::regex::multiline);
    EXPECT_EQ(std::distance(std::sregex_iterator(text.begin(), text.end(), section),
                            std::sregex_iterator()),
              200);
    // No temporary file is left beside it.
    EXPECT_EQ(Listing(), std::vector<std::string>{"lost.ini"});
}

}  // namespace
