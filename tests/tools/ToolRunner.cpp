#include "ToolRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <grp.h>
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

    std::vector<std::string> argv = {CADENZ_TOOL_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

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
