// Runs another program as a user would, with extra environment variables,
// and keeps its exit code and what it printed.
#pragma once

#include "tests/support/AddressSanitizer.h"

#include <string>
#include <vector>

#include "tools/ToolRunner.h"

namespace cadenz::test {

// argv[0] is looked up on PATH; `environment` holds NAME=VALUE entries
// added to (or replacing those of) the test's own.
ToolRun RunProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment = {});

// A program left running while the test works with it; ended (SIGTERM,
// then SIGKILL) if the test has not seen it exit.
class CChildProcess {
public:
    // Standard input is a pipe held open until CloseInput; the output of
    // both standard streams goes to a file read by Output().
    CChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    bool Started() const { return m_pid > 0; }
    void CloseInput();
    void Signal(int signal) const;
    // The exit code, or -1 when it does not exit normally within `seconds`.
    int Wait(double seconds);
    std::string Output() const;

private:
    int m_pid = -1;
    int m_input = -1;
    std::string m_outputPath;
    bool m_bExited = false;
};

// A host built without AddressSanitizer cannot load the bundle built with
// it: the tests that run lv2apply or jalv on the bundle skip in that build.
#if CADENZ_UNDER_ASAN
inline constexpr bool kSanitizedBundle = true;
#else
inline constexpr bool kSanitizedBundle = false;
#endif

// The environment for hosts that should find the built bundle.
inline std::vector<std::string> BundleEnvironment()
{
    return {std::string("LV2_PATH=") + CADENZ_LV2_PATH};
}

}  // namespace cadenz::test
