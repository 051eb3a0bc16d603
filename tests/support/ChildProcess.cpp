/*
 * Starts a program with fork and exec, its standard input on a pipe and its output going to
 * temporary files or to a pipe drained by a thread, and gathers how it ended. Start sets up the
 * descriptors, and the waiting calls and the destructor end in Collected, the one place that reaps
 * the process and keeps the result. Once it is reaped, m_bWaited stops further signals and waits,
 * since its process id may then belong to another process. Piped output is complete only after the
 * reader thread has been joined, which Collected also does.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/WaitUntil.h"

extern char** environ;

namespace cadenz::test {

namespace {

constexpr uid_t kNobody = 65534;
// How long a gently ended program has to go after SIGTERM before SIGKILL.
constexpr int kGentleEndMs = 5000;

// Compares names with their equals sign included, so an extra "PATHS=x" does not replace
// "PATH=/bin" while "PATH=/usr" does. Inherited entries that are not replaced come first, then the
// extra ones.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extra)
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

// The pointers lead into the strings themselves, so the vector must not be changed or destroyed
// while they are in use. The closing null ends the list for exec.
std::vector<char*> PointersTo(std::vector<std::string>& strings)
{
    std::vector<char*> pointers;
    for (std::string& s : strings)
        pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

// In the forked child: async-signal-safe calls only.
void BecomeUnprivileged()
{
    // Groups go first and the user last: after setuid the process would no longer have the right
    // to change its groups. Without root there is nothing to drop and the child goes on as it is.
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
        _exit(125);
}

// The hexadecimal set after "NAME:" on a line of /proc/.../status.
uint64_t SetAfter(const std::string& line, const char* name)
{
    // A line of another name gives 0, so callers can OR the result of each line into a set.
    // "SigIgn:" followed by 0000000000001000 gives 0x1000, whose bit 12 stands for signal 13,
    // SIGPIPE.
    if (line.rfind(name, 0) != 0)
        return 0;
    return std::stoull(line.substr(std::strlen(name)), nullptr, 16);
}

}  // namespace

void ResetChildSignals()
{
    // exec resets handlers but keeps ignored signals ignored, so those have to be put back by
    // hand. SIGPIPE is among them because Start ignores it in the test process itself.
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                             SIGXFSZ, SIGPIPE})
        ::signal(signal, SIG_DFL);
    // The blocked set survives exec as well, so it is emptied too.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

CChildProcess::CChildProcess(const ChildOptions& options)
{
    Start(options);
}

CChildProcess::CChildProcess(const std::vector<std::string>& argv,
                             const std::vector<std::string>& environment)
{
    ChildOptions options;
    options.argv = argv;
    options.environment = environment;
    options.mergeOutput = true;
    options.endGently = true;
    Start(options);
}

void CChildProcess::Start(const ChildOptions& o)
{
    m_bEndGently = o.endGently;
    // A program that stops reading must not take the test down with it.
    signal(SIGPIPE, SIG_IGN);
    // Writable arrays, because mkostemp puts the chosen name in place of the X characters.
    char outPath[] = "/tmp/cadenz-child-out-XXXXXX";
    char errPath[] = "/tmp/cadenz-child-err-XXXXXX";
    // Close-on-exec, so that no other child holds them; dup2 clears it on
    // the child's own copies.
    const int outFile = mkostemp(outPath, O_CLOEXEC);
    const int errFile = o.mergeOutput ? -1 : mkostemp(errPath, O_CLOEXEC);
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    // Stops at the first failure. Nothing is forked then, m_pid stays -1 and Started() is false,
    // while whatever was opened is still closed or kept for the destructor.
    const bool ready = outFile >= 0 && (o.mergeOutput || errFile >= 0) &&
                       pipe2(input, O_CLOEXEC) == 0 &&
                       (!o.outputPipe || pipe2(output, O_CLOEXEC) == 0);
    if (outFile >= 0)
        m_outPath = outPath;
    if (errFile >= 0)
        m_errPath = errPath;
    if (ready) {
        // An unprivileged child must be able to write them.
        fchmod(outFile, 0666);
        if (errFile >= 0)
            fchmod(errFile, 0666);
        // All strings and pointer lists are built before the fork: the test may have other
        // threads, and a child forked from such a process must not allocate memory before exec.
        std::vector<std::string> argv = o.argv;
        std::vector<std::string> environment = MergedEnvironment(o.environment);
        std::vector<char*> argp = PointersTo(argv);
        std::vector<char*> envp = PointersTo(environment);
        const char* folder = o.workDir.empty() ? nullptr : o.workDir.c_str();
        m_pid = fork();
        if (m_pid == 0) {
            // From here to exec the child makes only plain system calls, and leaves with _exit so
            // that the test's exit handlers and buffered output do not run twice. The folder is
            // entered before the rights are dropped, so it may be one only the test can reach.
            // Code 126 means the folder failed, 125 the change of user and 127 the exec.
            dup2(o.outputPipe ? output[1] : outFile, STDOUT_FILENO);
            dup2(o.mergeOutput ? outFile : errFile, STDERR_FILENO);
            dup2(input[0], STDIN_FILENO);
            if (folder != nullptr && chdir(folder) != 0)
                _exit(126);
            if (o.unprivileged)
                BecomeUnprivileged();
            ResetChildSignals();
            // After the reset, which would otherwise undo it for the signals it covers.
            if (o.ignored != 0)
                ::signal(o.ignored, SIG_IGN);
            execvpe(argp[0], argp.data(), envp.data());
            _exit(127);
        }
    }
    // The parent gives up the child's ends. If it kept output[1], the reader thread would never
    // see the end of the output; if it kept input[0], writing to a program that has gone would not
    // fail.
    for (const int fd : {outFile, errFile, input[0], output[1]})
        if (fd >= 0)
            close(fd);
    m_inFd = input[1];
    if (o.outputPipe && output[0] >= 0) {
        m_outFd = output[0];
        // The pipe is drained while the program runs, because a full pipe would block it and it
        // would never end. No lock guards m_piped, so others may read it only after joining this
        // thread.
        if (m_pid > 0)
            m_reader = std::thread([this] {
                char buffer[65536];
                for (ssize_t got; (got = read(m_outFd, buffer, sizeof buffer)) > 0;)
                    m_piped.append(buffer, static_cast<std::size_t>(got));
            });
    }
}

CChildProcess::~CChildProcess()
{
    // Closed first, so a program that reads to the end of its input can finish by itself before
    // the signal arrives.
    CloseInput();
    if (m_pid > 0 && !m_bWaited) {
        if (m_bEndGently) {
            Signal(SIGTERM);
            if (!AwaitEnd(kGentleEndMs))
                Signal(SIGKILL);
        } else {
            Signal(SIGKILL);
        }
        // Reaps the process, so no zombie is left behind, and joins the reader.
        Collected();
    }
    if (m_reader.joinable())
        m_reader.join();
    if (m_outFd >= 0)
        close(m_outFd);
    for (const std::string& path : {m_outPath, m_errPath})
        if (!path.empty())
            unlink(path.c_str());
}

bool CChildProcess::Feed(const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    // A pipe may take only part of the bytes, so the rest is offered again. With SIGPIPE ignored,
    // a program that no longer reads shows up as a failed write. After CloseInput, anything but an
    // empty string gives false.
    while (left > 0 && m_inFd >= 0) {
        const ssize_t written = write(m_inFd, data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return left == 0;
}

void CChildProcess::CloseInput()
{
    if (m_inFd >= 0)
        close(m_inFd);
    // Makes a second call harmless; the number could by then belong to another open file.
    m_inFd = -1;
}

void CChildProcess::Signal(int signal) const
{
    if (m_pid > 0 && !m_bWaited)
        kill(m_pid, signal);
}

// Only watches for the end: the process is not reaped, so its exit status stays available to
// Collected. A process that never started or was already collected counts as ended.
bool CChildProcess::AwaitEnd(int limit) const
{
    if (m_pid <= 0 || m_bWaited)
        return true;
    // The descriptor turns readable once the process has ended, however long
    // a busy machine takes.
    const int process = pidfd_open(m_pid, 0);
    // Without pidfds (kernels before 5.3) the wait that follows blocks instead.
    if (process < 0)
        return true;
    pollfd wait{process, POLLIN, 0};
    const bool ended = poll(&wait, 1, limit) == 1;
    close(process);
    return ended;
}

ProgramRun CChildProcess::Collected()
{
    // The kernel hands out an exit status once, so later calls return the stored run.
    if (m_bWaited)
        return m_ended;
    m_bWaited = true;
    ProgramRun run;
    int status = 0;
    struct rusage usage {};
    if (m_pid > 0 && wait4(m_pid, &status, 0, &usage) == m_pid) {
        run.maxRssKb = usage.ru_maxrss;
        if (WIFEXITED(status))
            run.code = WEXITSTATUS(status);
        if (WIFSIGNALED(status))
            run.signal = WTERMSIG(status);
    }
    // Joined before m_piped is read; the thread ends when the last writing end of the pipe is
    // closed.
    if (m_reader.joinable())
        m_reader.join();
    run.out = m_outFd >= 0 ? m_piped : FileText(m_outPath);
    if (!m_errPath.empty())
        run.err = FileText(m_errPath);
    m_ended = run;
    return run;
}

ProgramRun CChildProcess::Wait()
{
    // A program that reads its input to the end would otherwise never finish, and the wait has no
    // limit.
    CloseInput();
    return Collected();
}

ProgramRun CChildProcess::WaitWithInputOpen()
{
    const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(kStateWaitLimit);
    const bool ended = AwaitEnd(static_cast<int>(limit.count()));
    // After the kill, Collected has an end to wait for and cannot block on a hung program.
    if (!ended)
        Signal(SIGKILL);
    ProgramRun run = Collected();
    run.hung = !ended;
    if (run.hung)
        run.err += "\n(the test killed it: " +
                   NeverHappened("the program to end with its input still open") + ")";
    CloseInput();
    return run;
}

int CChildProcess::Wait(double seconds)
{
    // On a timeout the process is neither killed nor reaped, so it can be waited for again. 1.5
    // seconds become 1500 milliseconds.
    if (!AwaitEnd(static_cast<int>(seconds * 1000.0)))
        return -1;
    return Collected().code;
}

std::string CChildProcess::Output() const
{
    // With a pipe the text is empty until the process has been collected, because the reader
    // thread may still be appending to it. A file can be read at any time.
    if (m_outFd >= 0)
        return m_bWaited ? m_piped : std::string();
    return FileText(m_outPath);
}

CChildProcess::SignalSets CChildProcess::Signals() const
{
    SignalSets sets;
    const std::string proc = "/proc/" + std::to_string(m_pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        sets.read = sets.read || line.rfind("SigIgn:", 0) == 0;
        sets.ignored |= SetAfter(line, "SigIgn:");
        // ShdPnd holds signals sent to the process as a whole and SigPnd those sent to one thread,
        // here the main one; the walk below adds the other threads.
        sets.pending |= SetAfter(line, "ShdPnd:") | SetAfter(line, "SigPnd:");
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        std::ifstream thread(task.path() / "status");
        for (std::string line; std::getline(thread, line);) {
            // Each thread has its own mask, so the union says that at least one thread blocks a
            // signal, not that all do.
            sets.blocked |= SetAfter(line, "SigBlk:");
            sets.pending |= SetAfter(line, "SigPnd:");
        }
    }
    return sets;
}

bool CChildProcess::HoldsFileIn(const std::string& folder, std::uintmax_t atLeast) const
{
    std::error_code error;
    // The links in /proc show resolved paths, so the folder is resolved as well. The closing slash
    // keeps /tmp/a from matching a file in /tmp/ab.
    const std::string prefix = std::filesystem::canonical(folder, error).string() + "/";
    const std::string fds = "/proc/" + std::to_string(m_pid) + "/fd";
    for (const auto& fd : std::filesystem::directory_iterator(fds, error)) {
        const std::string target = std::filesystem::read_symlink(fd.path(), error).string();
        struct stat info {};
        // stat() through the link reaches even a file without a name.
        if (!error && target.rfind(prefix, 0) == 0 && ::stat(fd.path().c_str(), &info) == 0 &&
            S_ISREG(info.st_mode) && static_cast<std::uintmax_t>(info.st_size) >= atLeast)
            return true;
    }
    return false;
}

std::size_t CChildProcess::Threads() const
{
    std::error_code error;
    std::size_t count = 0;
    // Steps with increment(error) because ++ would throw if the process went away during the walk.
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(m_pid) + "/task", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

ProgramRun RunChild(const ChildOptions& options)
{
    // The input is closed by Wait before it blocks, and the temporary files are removed when the
    // object goes, after their text has been copied into the run.
    CChildProcess process(options);
    return process.Wait();
}

}  // namespace cadenz::test
