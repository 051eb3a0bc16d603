/*
 * Builds a one-line progress display that fits the terminal, giving up detail before the bar
 * itself. The width is asked of the terminal first, then of the environment, and falls back to a
 * default.
 */
#include "tools/cadenz/run/BarLine.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>

namespace {

// The widest bar, and the narrowest worth drawing.
constexpr int kFullBar = 32;
constexpr int kLeastBar = 8;
// A terminal's width when nothing tells it.
constexpr int kDefaultColumns = 80;

std::string Bar(double fraction, int width)
{
    // Truncation keeps the bar from looking full early: 0.99 of 32 fills 31.
    const int filled = std::clamp(static_cast<int>(fraction * width), 0, width);
    std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#');
    // The extra one is the opening bracket already in the string.
    bar.resize(static_cast<std::size_t>(width) + 1, '.');
    return bar + "]";
}

}  // namespace

std::string BarLine(const BarState& state, int columns)
{
    // One column stays free, as filling the last can make a terminal wrap.
    const int room = std::max(columns - 1, 1);
    const std::string percent = std::to_string(static_cast<int>(state.fraction * 100.0)) + "%";
    const std::string files = std::to_string(state.finished) + "/" + std::to_string(state.files) + " files";
    const std::string times = state.elapsed + " elapsed, " + state.left;
    // From the fullest line to the barest, the first that fits.
    const std::string tails[] = {
        " " + std::string(percent.size() < 4 ? 4 - percent.size() : 0, ' ') + percent + "  " +
            files + "  " + times,
        " " + percent + "  " + state.left,
        " " + percent,
    };
    for (const std::string& tail : tails) {
        // The 2 is for the brackets. With 20 columns and " 50%" as tail, 19 - 4 - 2 leaves a bar
        // of 13.
        const int bar = std::min(kFullBar, room - static_cast<int>(tail.size()) - 2);
        if (bar >= kLeastBar)
            return Bar(state.fraction, bar) + tail;
    }
    // Too narrow for any bar: the percentage alone, cut to the room there is.
    return percent.substr(0, static_cast<std::size_t>(room));
}

int TerminalColumns(std::FILE* stream)
{
    winsize size{};
    if (::ioctl(::fileno(stream), TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    if (const char* columns = std::getenv("COLUMNS")) {
        // Text that is no number gives 0 and so falls through to the default.
        const int value = std::atoi(columns);
        if (value > 0)
            return value;
    }
    return kDefaultColumns;
}
