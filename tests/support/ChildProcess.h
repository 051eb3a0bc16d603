// Runs another program as a user would (the tool, a host, a server), with
// its own arguments, environment and folder, and keeps its exit code and
// what it printed. POSIX only. Every wait is for the process's end, on its
// pidfd; a limit only stops a hung run.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace cadenz::test {

struct ProgramRun {
    int code = -1;      // exit code; -1 when it did not exit normally
    int signal = 0;     // the signal that ended it, if one did
    long maxRssKb = 0;  // its peak resident memory
    bool hung = false;  // it did not end when it should have, and was killed
    std::string out;
    std::string err;  // empty with ChildOptions::mergeOutput: all is in `out`
};

struct ChildOptions {
    // argv[0] is looked up on PATH.
    std::vector<std::string> argv;
    // NAME=VALUE entries added to (or replacing those of) the test's own.
    std::vector<std::string> environment;
    std::string workDir;  // empty: the test's own
    // As an ordinary user even when the tests run as root, so that file
    // permissions apply to it.
    bool unprivileged = false;
    // Standard output a pipe read by a thread instead of a file, as in
    // `cadenz ... | play -`.
    bool outputPipe = false;
    // Standard error into the same file as standard output.
    bool mergeOutput = false;
    // A signal it starts with ignored, as under nohup; 0: none.
    int ignored = 0;
    // Ended with SIGTERM (then SIGKILL) if the test has not seen it exit;
    // otherwise with SIGKILL at once.
    bool endGently = false;
};

// For a forked child before exec: the signals as from a terminal's shell,
// whatever the test inherited. A background job (`cmd &` without job
// control) ignores SIGINT and SIGQUIT, and a test that signals the child
// would then wait for nothing. Async-signal-safe.
void ResetChildSignals();

// The whole file; empty when it cannot be read.
std::string FileText(const std::string& path);

// A program left running while the test works with it; its standard input
// a pipe held by the test until CloseInput.
class CChildProcess {
public:
    explicit CChildProcess(const ChildOptions& options);
    // `argv` with extra environment entries, both standard streams to one
    // file read by Output().
    CChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    // False once the program no longer reads.
    bool Feed(const std::string& bytes);
    void CloseInput();
    void Signal(int signal) const;
    // Closes its input and waits for the end.
    ProgramRun Wait();
    // Waits for the end with its input still open, so that a program ended
    // by a signal cannot see the end of its input first and finish
    // normally. One still running after kStateWaitLimit is killed, and the
    // run says so (`hung`).
    ProgramRun WaitWithInputOpen();
    // The exit code, or -1 when it does not exit normally within `seconds`.
    int Wait(double seconds);
    // What it has written to its output file so far.
    std::string Output() const;

    // The signal sets of /proc/PID/status: which it ignores, which any of
    // its threads blocks (to take them with sigwait, say), and which are
    // pending for it (sent but not yet taken).
    struct SignalSets {
        uint64_t ignored = 0;
        uint64_t blocked = 0;
        uint64_t pending = 0;
        bool read = false;  // false once the process is gone
        bool Has(uint64_t set, int signal) const { return (set >> (signal - 1)) & 1; }
    };
    SignalSets Signals() const;
    // Whether it holds a file in `folder` open (named or not, as O_TMPFILE
    // makes them) with at least `atLeast` bytes in it.
    bool HoldsFileIn(const std::string& folder, std::uintmax_t atLeast) const;
    // The threads it has now (/proc/PID/task); 0 once it is gone.
    std::size_t Threads() const;

private:
    void Start(const ChildOptions& options);
    // Blocks until the process has ended or `limit` milliseconds passed
    // (-1: no limit); true once it has ended.
    bool AwaitEnd(int limit) const;
    ProgramRun Collected();

    pid_t m_pid = -1;
    int m_inFd = -1;
    int m_outFd = -1;  // the read end when standard output is a pipe
    bool m_bEndGently = false;
    bool m_bWaited = false;
    ProgramRun m_ended;  // the exit status once waited for
    std::string m_outPath;
    std::string m_errPath;
    std::string m_piped;
    std::thread m_reader;
};

// Runs it to its end, with standard input at its end from the start.
ProgramRun RunChild(const ChildOptions& options);

}  // namespace cadenz::test
