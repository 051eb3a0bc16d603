// Runs the cadenz tool as a user would: a subprocess with arguments,
// its exit code and what it printed.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

struct ToolRun {
    int code = -1;    // exit code; -1 when it did not exit normally
    int signal = 0;   // the signal that ended it, if one did
    long maxRssKb = 0;  // its peak resident memory
    bool hung = false;  // it did not end when it should have, and was killed
    std::string out;
    std::string err;
};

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
class CToolProcess {
public:
    // `ignored`: a signal the tool starts with ignored, as under nohup.
    CToolProcess(const std::vector<std::string>& args, const std::string& workDir,
                 ERunAs runAs = ERunAs::Caller, bool outputPipe = false, int ignored = 0);
    // Any program: `argv` starts with its path.
    struct Program {
        std::vector<std::string> argv;
    };
    CToolProcess(const Program& program, const std::string& workDir);
    CToolProcess(const CToolProcess&) = delete;
    CToolProcess& operator=(const CToolProcess&) = delete;
    // Kills it if it still runs.
    ~CToolProcess();

    // False once the tool no longer reads.
    bool Feed(const std::string& bytes);
    void CloseInput();
    void Signal(int signal);
    // Closes its input and waits for the end.
    ToolRun Wait();
    // Waits for the end with its input still open, so that a tool ended by
    // a signal cannot see the end of its input first and finish normally.
    // A tool still running after cadenz::test::kStateWaitLimit is killed,
    // and the run says so (`hung`).
    ToolRun WaitWithInputOpen();

    // The signal sets of /proc/PID/status: which the tool ignores, which
    // any of its threads blocks (to take them with sigwait, say), and which
    // are pending for it (sent but not yet taken).
    struct SignalSets {
        uint64_t ignored = 0;
        uint64_t blocked = 0;
        uint64_t pending = 0;
        bool read = false;  // false once the process is gone
        bool Has(uint64_t set, int signal) const { return (set >> (signal - 1)) & 1; }
    };
    SignalSets Signals() const;
    // Whether the tool holds a file in `folder` open (named or not, as
    // O_TMPFILE makes them) with at least `atLeast` bytes in it.
    bool HoldsFileIn(const std::string& folder, std::uintmax_t atLeast) const;
    // The threads it has now (/proc/PID/task); 0 once it is gone.
    std::size_t Threads() const;

private:
    void Start(std::vector<std::string> argv, const std::string& workDir, ERunAs runAs,
               bool outputPipe, int ignored);
    ToolRun Collected();

    pid_t m_pid = -1;
    int m_inFd = -1;
    int m_outFd = -1;  // the read end when standard output is a pipe
    std::string m_outPath;
    std::string m_errPath;
    std::string m_piped;
    std::thread m_reader;
    bool m_bWaited = false;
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
