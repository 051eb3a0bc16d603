// Runs the cadenz tool as a user would: a subprocess with arguments,
// its exit code and what it printed (tests/support/ChildProcess.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

using ToolRun = cadenz::test::ProgramRun;

enum class ERunAs {
    Caller,
    // As an ordinary user even when the tests run as root, so that file
    // permissions apply to the tool.
    Unprivileged,
};

struct ToolIo {
    // Fed to standard input through a pipe; without it standard input is /dev/null.
    std::optional<std::string> input;
    // Standard output a pipe instead of a file, as in `cadenz ... | play -`.
    bool outputPipe = false;
};

// The tool running in the background, its standard input a pipe held by
// the test.
class CToolProcess : public cadenz::test::CChildProcess {
public:
    // `ignored`: a signal the tool starts with ignored, as under nohup.
    CToolProcess(const std::vector<std::string>& args, const std::string& workDir,
                 ERunAs runAs = ERunAs::Caller, bool outputPipe = false, int ignored = 0);
    // Any program: `argv` starts with its path.
    struct Program {
        std::vector<std::string> argv;
    };
    CToolProcess(const Program& program, const std::string& workDir);
};

// The tool under test: CADENZ_TOOL when set, else the built one.
std::string ToolProgram();

ToolRun RunTool(const std::vector<std::string>& args, const std::string& workDir,
                ERunAs runAs = ERunAs::Caller, const ToolIo& io = ToolIo());
// Another program, as the tests' shell steps need: argv[0] is its path.
ToolRun RunProgram(const std::vector<std::string>& argv, const std::string& workDir);
// With standard error on a terminal of its own (standard output too with
// `outputToo`); `err` holds what reached the terminal.
ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& workDir,
                          bool outputToo = false);
