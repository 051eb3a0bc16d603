/*
 * Starts other programs with posix_spawnp and captures what they print in temporary files.
 * RunProgram blocks until the program ends and hands back its exit code and both outputs, while a
 * CChildProcess runs beside the test, with a pipe as its stdin, until it is waited for or
 * destroyed. Both build their arguments and environment with Merged and Pointers and reset signals
 * through CSpawnAttributes. In CChildProcess, m_bExited records that the process was reaped; from
 * then on its pid is no longer signalled or waited for.
 */
#include "Program.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>
#include <sstream>

extern char** environ;

namespace cadenz::test {

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Names are compared with their '=' included, so an extra PATH=/x replaces PATH=/bin but leaves
// PATHEXT=y alone. Replaced entries are left out and the extras go at the end, so no name is
// passed twice on their account.
std::vector<std::string> Merged(const std::vector<std::string>& extra)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string current(*entry);
        const std::string name = current.substr(0, current.find('=') + 1);
        bool replaced = false;
        for (const std::string& e : extra)
            replaced = replaced || e.compare(0, name.size(), name) == 0;
        if (!replaced)
            merged.push_back(current);
    }
    merged.insert(merged.end(), extra.begin(), extra.end());
    return merged;
}

// The pointers lead into the strings themselves, so `strings` must outlive the result and stay
// unchanged while it is in use. The closing nullptr is the end mark posix_spawnp looks for.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// Programs start as from a terminal's shell, whatever the test inherited: a
// background job (`cmd &` without job control) ignores SIGINT and SIGQUIT,
// and jalv, told to quit with SIGINT, would then run on.
class CSpawnAttributes {
public:
    CSpawnAttributes()
    {
        posix_spawnattr_init(&m_attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGPIPE})
            sigaddset(&defaults, signal);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigdefault(&m_attributes, &defaults);
        posix_spawnattr_setsigmask(&m_attributes, &none);
        // Without these flags the two sets above would be ignored. The empty mask also unblocks
        // whatever the test's thread had blocked, which a child would otherwise inherit.
        posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    ~CSpawnAttributes() { posix_spawnattr_destroy(&m_attributes); }
    CSpawnAttributes(const CSpawnAttributes&) = delete;
    CSpawnAttributes& operator=(const CSpawnAttributes&) = delete;
    const posix_spawnattr_t* Get() const { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
};

}  // namespace

// argv must hold at least the program's name. Only a normal exit sets run.code: it keeps its
// initial value when a temporary file or the spawn fails, or when a signal ends the program.
ToolRun RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
{
    char outPath[] = "/tmp/cadenz-lv2-out-XXXXXX";
    char errPath[] = "/tmp/cadenz-lv2-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    ToolRun run;
    if (outFd < 0 || errFd < 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Files rather than pipes: nobody reads while waitpid waits, so a program that prints a lot
    // would block on a full pipe and never end.
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, errFd, STDERR_FILENO);
    std::vector<std::string> args = argv, env = Merged(environment);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    pid_t pid = -1;
    const CSpawnAttributes attributes;
    if (posix_spawnp(&pid, argp[0], &actions, attributes.Get(), argp.data(), envp.data()) == 0) {
        int status = 0;
        if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
            run.code = WEXITSTATUS(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(outFd);
    close(errFd);
    // Slurp opens the file anew and so reads from its start, wherever the child left the offset of
    // outFd.
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    unlink(outPath);
    unlink(errPath);
    return run;
}

CChildProcess::CChildProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment)
{
    char outPath[] = "/tmp/cadenz-lv2-child-XXXXXX";
    const int outFd = mkstemp(outPath);
    int pipeFds[2] = {-1, -1};
    if (outFd < 0 || pipe(pipeFds) != 0)
        return;
    m_outputPath = outPath;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], STDIN_FILENO);
    // If the child kept this write end, it would never see the end of its own stdin after
    // CloseInput.
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    // Both streams share one open file and thus one offset, so they land in the order written and
    // do not overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDERR_FILENO);
    std::vector<std::string> args = argv, env = Merged(environment);
    std::vector<char*> argp = Pointers(args), envp = Pointers(env);
    pid_t pid = -1;
    const CSpawnAttributes attributes;
    if (posix_spawnp(&pid, argp[0], &actions, attributes.Get(), argp.data(), envp.data()) == 0)
        m_pid = pid;
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    close(outFd);
    m_input = pipeFds[1];
}

// A process still running gets SIGTERM, then SIGKILL if five seconds were not enough. Wait also
// gives -1 for a death by signal, so m_bExited is what tells that from a timeout.
CChildProcess::~CChildProcess()
{
    CloseInput();
    if (m_pid > 0 && !m_bExited) {
        Signal(SIGTERM);
        if (Wait(5.0) < 0 && !m_bExited) {
            Signal(SIGKILL);
            Wait(5.0);
        }
    }
    if (!m_outputPath.empty())
        unlink(m_outputPath.c_str());
}

void CChildProcess::CloseInput()
{
    if (m_input >= 0)
        close(m_input);
    // The mark makes a second call harmless: the descriptor's number may by then belong to another
    // file.
    m_input = -1;
}

void CChildProcess::Signal(int signal) const
{
    if (m_pid > 0 && !m_bExited)
        kill(m_pid, signal);
}

// Polls every 20 ms, at least once for a running process. The exit code is given once, to the call
// that reaps the process; -1 means a timeout, a death by signal, or nothing left to wait for.
int CChildProcess::Wait(double seconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (m_pid > 0 && !m_bExited) {
        int status = 0;
        const pid_t done = waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_bExited = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        if (std::chrono::steady_clock::now() > until)
            return -1;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
}

std::string CChildProcess::Output() const
{
    return Slurp(m_outputPath);
}

}  // namespace cadenz::test
