/*
 * Starts the tool, or another program, as a child process and collects its exit code and output.
 * The ToolOptions overloads turn arguments into the ChildOptions that CToolProcess and RunProgram
 * hand to the shared child-process code. RunToolOnTerminal does its own openpty, fork and execv
 * instead, because the child's standard error has to be a terminal.
 */
#include "ToolRunner.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#ifndef CADENZ_TOOL_PATH
#error "CADENZ_TOOL_PATH names the built tool"
#endif

namespace {

std::vector<std::string> ArgvFor(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = {ToolProgram()};
    argv.insert(argv.end(), args.begin(), args.end());
    return argv;
}

cadenz::test::ChildOptions ToolOptions(std::vector<std::string> argv, const std::string& workDir)
{
    cadenz::test::ChildOptions options;
    options.argv = std::move(argv);
    options.workDir = workDir;
    return options;
}

cadenz::test::ChildOptions ToolOptions(const std::vector<std::string>& args,
                                       const std::string& workDir, ERunAs runAs, bool outputPipe,
                                       int ignored)
{
    cadenz::test::ChildOptions options = ToolOptions(ArgvFor(args), workDir);
    options.unprivileged = runAs == ERunAs::Unprivileged;
    options.outputPipe = outputPipe;
    options.ignored = ignored;
    return options;
}

}  // namespace

// CADENZ_TOOL runs the tests against another build of the tool.
std::string ToolProgram()
{
    const char* other = std::getenv("CADENZ_TOOL");
    // An empty CADENZ_TOOL counts as unset.
    return other != nullptr && *other != 0 ? other : CADENZ_TOOL_PATH;
}

CToolProcess::CToolProcess(const std::vector<std::string>& args, const std::string& workDir,
                           ERunAs runAs, bool outputPipe, int ignored)
    : CChildProcess(ToolOptions(args, workDir, runAs, outputPipe, ignored))
{
}

CToolProcess::CToolProcess(const Program& program, const std::string& workDir)
    : CChildProcess(ToolOptions(program.argv, workDir))
{
}

ToolRun RunTool(const std::vector<std::string>& args, const std::string& workDir, ERunAs runAs,
                const ToolIo& io)
{
    CToolProcess process(args, workDir, runAs, io.outputPipe);
    // An input that is present but empty is still fed; only an absent one skips this.
    if (io.input)
        process.Feed(*io.input);
    return process.Wait();
}

ToolRun RunProgram(const std::vector<std::string>& argv, const std::string& workDir)
{
    return cadenz::test::RunChild(ToolOptions(argv, workDir));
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
    std::vector<char*> pointers;
    // The pointers refer to the strings in argv, so argv must not change or go away before execv.
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(master);
        const int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, STDIN_FILENO);
        dup2(outputToo ? slave : devNull, STDOUT_FILENO);
        dup2(slave, STDERR_FILENO);
        // _exit keeps the forked copy from running the test program's exit handlers or flushing
        // its buffers. Code 126 marks a failed chdir, 127 a failed execv.
        if (chdir(workDir.c_str()) != 0)
            _exit(126);
        cadenz::test::ResetChildSignals();
        execv(pointers[0], pointers.data());
        _exit(127);
    }
    // While the parent held its own copy of the slave, the read below would not end after the
    // child had gone.
    close(slave);
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(master, buffer, sizeof buffer);
        if (got <= 0)
            break;  // EIO once the child has closed the terminal
        run.err.append(buffer, static_cast<std::size_t>(got));
    }
    // The output is drained before waitpid; a child blocked on a full terminal buffer would
    // otherwise never exit.
    close(master);
    int status = 0;
    // The code is set only after a normal exit. After a failed fork or a death by signal, run.code
    // keeps its initial value.
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        run.code = WEXITSTATUS(status);
    return run;
}
