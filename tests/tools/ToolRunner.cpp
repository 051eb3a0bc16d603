#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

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
    std::vector<std::string> argv = {CADENZ_TOOL_PATH};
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

}  // namespace

ToolRun RunTool(const std::vector<std::string>& args, const std::string& workDir, ERunAs runAs)
{
    char outPath[] = "/tmp/cadenz-tool-out-XXXXXX";
    char errPath[] = "/tmp/cadenz-tool-err-XXXXXX";
    const int outFd = mkstemp(outPath);
    const int errFd = mkstemp(errPath);
    ToolRun run;
    if (outFd < 0 || errFd < 0)
        return run;
    // The unprivileged child must be able to write them.
    fchmod(outFd, 0666);
    fchmod(errFd, 0666);

    std::vector<std::string> argv = ArgvFor(args);
    std::vector<char*> pointers = PointersTo(argv);

    const pid_t pid = fork();
    if (pid == 0) {
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        const int devNull = open("/dev/null", O_RDONLY);
        dup2(devNull, STDIN_FILENO);
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        if (runAs == ERunAs::Unprivileged && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(125);
        }
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    close(outFd);
    close(errFd);
    run.out = Slurp(outPath);
    run.err = Slurp(errPath);
    unlink(outPath);
    unlink(errPath);
    return run;
}

ToolRun RunToolOnTerminal(const std::vector<std::string>& args, const std::string& workDir)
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
        dup2(devNull, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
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
