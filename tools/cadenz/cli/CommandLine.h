// The command line: every option, its help text and its checks.
#pragma once

#include <optional>
#include <ostream>

#include "tools/cadenz/cli/ToolOptions.h"

struct ParsedCommandLine {
    ToolOptions options;
    // Set when the tool is done after parsing (help, version, bad usage).
    std::optional<int> exitCode;
};

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err);
