// The inputs a batch runs: its share of the list (--shard), without the
// tool's own outputs and, with --resume, without those its log has as done.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tools/cadenz/cli/ToolOptions.h"

struct BatchInputs {
    std::vector<std::string> inputs;
    // Left alone by choice, with the reason to log.
    std::vector<std::pair<std::string, std::string>> skipped;
    std::size_t resumed = 0;  // logged as done by an earlier run
};

BatchInputs ChooseInputs(const ToolOptions& options, std::vector<std::string>& notes);
// The inputs in `before` that are not in `after` (both in list order).
std::vector<std::string> Dropped(const std::vector<std::string>& before,
                                 const std::vector<std::string>& after);
