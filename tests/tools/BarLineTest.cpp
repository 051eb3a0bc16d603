// The progress bar fits the terminal: a line wider than the window wraps,
// and each redraw would then add a line instead of replacing one.
#include <gtest/gtest.h>

#include "tools/cadenz/run/BarLine.h"

namespace {

TEST(BarLineTest, TheLineFitsEveryWidthAndKeepsThePercentage)
{
    const BarState state{0.42, 3, 120, "1:02:03", "0:21 left"};
    // The full line where it fits, as the bar has always been drawn.
    EXPECT_EQ(BarLine(state, 100),
              "[#############...................]  42%  3/120 files  1:02:03 elapsed, 0:21 left");
    for (const int columns : {200, 80, 60, 40, 30, 20, 12, 5}) {
        SCOPED_TRACE(columns);
        const std::string line = BarLine(state, columns);
        EXPECT_LT(static_cast<int>(line.size()), columns) << line;
        EXPECT_NE(line.find("42"), std::string::npos) << line;
    }
    EXPECT_EQ(BarLine(state, 1).size(), 1u);
    // Narrow windows drop the counts before the bar goes.
    EXPECT_EQ(BarLine(state, 40).find("files"), std::string::npos);
    EXPECT_EQ(BarLine(state, 40).front(), '[');
}

}  // namespace
