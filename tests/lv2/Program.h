// Runs another program as a user would, with extra environment variables,
// and keeps its exit code and what it printed (tests/support/ChildProcess.h).
#pragma once

#include "tests/support/AddressSanitizer.h"

#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace cadenz::test {

using ToolRun = ProgramRun;

// argv[0] is looked up on PATH; `environment` holds NAME=VALUE entries
// added to (or replacing those of) the test's own.
inline ToolRun RunProgram(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment = {})
{
    ChildOptions options;
    options.argv = argv;
    options.environment = environment;
    return RunChild(options);
}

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
