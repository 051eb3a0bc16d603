// The progress bar's one line, fitted to the terminal's width: a line
// longer than that wraps, and every redraw would add a line.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

struct BarState {
    double fraction = 0.0;  // 0 to 1
    std::size_t finished = 0;
    std::size_t files = 0;
    std::string elapsed;  // "0:07"
    std::string left;     // "0:21 left"
};

// At most `columns` - 1 characters (the cursor stays on the line); the
// bar narrows first, then the file count and the times go, the percentage
// last.
std::string BarLine(const BarState& state, int columns);
// The terminal's width behind `stream`, else $COLUMNS, else 80.
int TerminalColumns(std::FILE* stream);
