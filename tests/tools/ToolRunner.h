// Runs the cadenz tool as a user would: a subprocess with arguments,
// its exit code and what it printed.
#pragma once

#include <string>
#include <vector>

struct ToolRun {
    int code = -1;  // exit code; -1 when it did not exit normally
    std::string out;
    std::string err;
};

enum class ERunAs {
    Caller,
    // As an ordinary user even when the tests run as root, so that file
    // permissions apply to the tool.
    Unprivileged,
};

ToolRun RunTool(const std::vector<std::string>& args, const std::string& workDir,
                ERunAs runAs = ERunAs::Caller);
// With standard error on a terminal of its own; `err` holds what reached it.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& workDir);
