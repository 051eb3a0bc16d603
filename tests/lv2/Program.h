// Runs another program as a user would, with extra environment variables,
// and keeps its exit code and what it printed.
#pragma once

#include <string>
#include <vector>

#include "tools/ToolRunner.h"

namespace cadenz::test {

// argv[0] is looked up on PATH; `environment` holds NAME=VALUE entries
// added to (or replacing those of) the test's own.
ToolRun RunProgram(const std::vector<std::string>& argv,
                   const std::vector<std::string>& environment = {});

// The environment for hosts that should find the built bundle.
inline std::vector<std::string> BundleEnvironment()
{
    return {std::string("LV2_PATH=") + CADENZ_LV2_PATH};
}

}  // namespace cadenz::test
