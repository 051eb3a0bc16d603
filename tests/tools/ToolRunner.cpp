#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <pty.h>
#include <poll.h>
#include <sys/pidfd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "support/WaitUntil.h"
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#ifndef CADENZ_TOOL_PATH
#error "CADENZ_TOOL_PATH names the built tool"
#endif

namespace {

std::string Slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr uid_t kNobody = 65534;

std::vector<std::string> ArgvFor(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {ToolProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

std::vector<char*> PointersTo(std::vector<std::string>& argv)
{
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    return pointers;
}

void BecomeUnprivileged(ERunAs runAs)
{
    if (runAs == ERunAs::Unprivileged && geteuid() == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(125);
    }
}

// The tool starts as from a terminal's shell, whatever the test inherited:
// a background job (`cmd &` without job control) ignores SIGINT and SIGQUIT,
// and a test that signals the tool would then wait for nothing.
void ResetSignals()
{
    for (const int signal : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU,
                             SIGXFSZ, SIGPIPE})
        ::signal(signal, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

void Collect(pid_t pid, ToolRun& run)
{
    int status = 0;
    struct rusage usage {};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid)
        return;
    run.maxRssKb = usage.ru_maxrss;
    if (WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        run.signal = WTERMSIG(status);
}

}  // namespace

// CADENZ_TOOL runs the tests against another build of the tool.
std::string ToolProgram()
{
    const char* other = std::getenv("CADENZ_TOOL");
    return other != nullptr && *other != 0 ? other : CADENZ_TOOL_PATH;
}

CToolProcess::CToolProcess(const std::vector<std::string>& args, const std::string& workDir,
                           ERunAs runAs, bool outputPipe, int ignored)
{
    Start(ArgvFor(args), workDir, runAs, outputPipe, ignored);
}

CToolProcess::CToolProcess(const Program& program, const std::string& workDir)
{
    Start(program.argv, workDir, ERunAs::Caller, false, 0);
}

void CToolProcess::Start(std::vector<std::string> argv, const std::string& workDir, ERunAs runAs,
                         bool outputPipe, int ignored)
{
    // A tool that stops reading must not take the test down with it.
    signal(SIGPIPE, SIG_IGN);
    char outPath[] = "/tmp/cadenz-tool-out-XXXXXX";
    char errPath[] = "/tmp/cadenz-tool-err-XXXXXX";
    const int outFile = mkstemp(outPath);
    const int errFile = mkstemp(errPath);
    int input[2] = {-1, -1};
    int output[2] = {-1, -1};
    if (outFile < 0 || errFile < 0 || pipe2(input, O_CLOEXEC) != 0 ||
        (outputPipe && pipe2(output, O_CLOEXEC) != 0))
        return;
    m_outPath = outPath;
    m_errPath = errPath;
    // The unprivileged child must be able to write them.
    fchmod(outFile, 0666);
    fchmod(errFile, 0666);

    std::vector<char*> pointers = PointersTo(argv);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(outputPipe ? output[1] : outFile, STDOUT_FILENO);
        dup2(errFile, STDERR_FILENO);
        dup2(input[0], STDIN_FILENO);
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        BecomeUnprivileged(runAs);
        ResetSignals();
        if (ignored != 0)
            signal(ignored, SIG_IGN);
        execvp(pointers[0], pointers.data());
        _exit(127);
    }
    close(outFile);
    close(errFile);
    close(input[0]);
    m_inFd = input[1];
    if (outputPipe) {
        close(output[1]);
        m_outFd = output[0];
        m_reader = std::thread([this] {
            char buffer[65536];
            for (ssize_t got; (got = read(m_outFd, buffer, sizeof buffer)) > 0;)
                m_piped.append(buffer, static_cast<std::size_t>(got));
        });
    }
}

CToolProcess::~CToolProcess()
{
    if (!m_bWaited && m_pid > 0) {
        kill(m_pid, SIGKILL);
        Wait();
    }
}

bool CToolProcess::Feed(const std::string& bytes)
{
    const char* data = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0 && m_inFd >= 0) {
        const ssize_t written = write(m_inFd, data, left);
        if (written <= 0)
            return false;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    return left == 0;
}

void CToolProcess::CloseInput()
{
    if (m_inFd >= 0)
        close(m_inFd);
    m_inFd = -1;
}

void CToolProcess::Signal(int signal)
{
    if (m_pid > 0)
        kill(m_pid, signal);
}

ToolRun CToolProcess::Wait()
{
    CloseInput();
    return Collected();
}

ToolRun CToolProcess::WaitWithInputOpen()
{
    // Blocks until the process has ended (its descriptor turns readable),
    // however long a busy machine takes; the limit only stops a hung tool.
    bool ended = m_pid <= 0;
    if (!ended) {
        const int process = pidfd_open(m_pid, 0);
        pollfd wait{process, POLLIN, 0};
        const auto limit = std::chrono::duration_cast<std::chrono::milliseconds>(
            cadenz::test::kStateWaitLimit);
        // Without pidfds (kernels before 5.3) the wait below blocks instead.
        ended = process < 0 || poll(&wait, 1, static_cast<int>(limit.count())) == 1;
        if (process >= 0)
            close(process);
    }
    if (!ended)
        kill(m_pid, SIGKILL);
    ToolRun run = Collected();
    run.hung = !ended;
    if (run.hung)
        run.err += "\n(the test killed it: " +
                   cadenz::test::NeverHappened("the tool to end with its input still open") + ")";
    CloseInput();
    return run;
}

namespace {

// The hexadecimal set after "NAME:" on a line of /proc/.../status.
uint64_t SetAfter(const std::string& line, const char* name)
{
    if (line.rfind(name, 0) != 0)
        return 0;
    return std::stoull(line.substr(std::strlen(name)), nullptr, 16);
}

}  // namespace

CToolProcess::SignalSets CToolProcess::Signals() const
{
    SignalSets sets;
    const std::string proc = "/proc/" + std::to_string(m_pid);
    std::ifstream status(proc + "/status");
    for (std::string line; std::getline(status, line);) {
        sets.read = sets.read || line.rfind("SigIgn:", 0) == 0;
        sets.ignored |= SetAfter(line, "SigIgn:");
        sets.pending |= SetAfter(line, "ShdPnd:") | SetAfter(line, "SigPnd:");
    }
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator(proc + "/task", error)) {
        std::ifstream thread(task.path() / "status");
        for (std::string line; std::getline(thread, line);) {
            sets.blocked |= SetAfter(line, "SigBlk:");
            sets.pending |= SetAfter(line, "SigPnd:");
        }
    }
    return sets;
}

bool CToolProcess::HoldsFileIn(const std::string& folder, std::uintmax_t atLeast) const
{
    std::error_code error;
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

std::size_t CToolProcess::Threads() const
{
    std::error_code error;
    std::size_t count = 0;
    for (std::filesystem::directory_iterator it("/proc/" + std::to_string(m_pid) + "/task", error), end;
         !error && it != end; it.increment(error))
        ++count;
    return count;
}

ToolRun CToolProcess::Collected()
{
    ToolRun run;
    Collect(m_pid, run);
    m_bWaited = true;
    if (m_reader.joinable()) {
        m_reader.join();
        close(m_outFd);
        run.out = m_piped;
    } else if (!m_outPath.empty()) {
        run.out = Slurp(m_outPath);
    }
    if (!m_errPath.empty()) {
        run.err = Slurp(m_errPath);
        unlink(m_outPath.c_str());
        unlink(m_errPath.c_str());
    }
    return run;
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& workDir, ERunAs runAs,
                const ToolIo& io)
{
    CToolProcess process(args, workDir, runAs, io.outputPipe);
    if (io.input)
        process.Feed(*io.input);
    return process.Wait();
}

ToolRun RunProgram(const std::vector<std::string>& argv, const std::string& workDir)
{
    CToolProcess process(CToolProcess::Program{argv}, workDir);
    return process.Wait();
}

ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& workDir,
                          bool outputToo)
{
    ToolRun run;
    int master = -1;
    int slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
        return run;
    std::vector<std::string> argv = ArgvFor(args);
    std::vector<char*> pointers = PointersTo(argv);
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(outputToo ? slave : devNull, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        ResetSignals();
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    close(slave);
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;  // EIO once the child has closed the terminal
        run.err.append(buffer, static_cast<std::size_t>(got));
    }
    close(master);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    return run;
}
