// The plan of a batch: every input with its outputs, checked before any
// work starts.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cadenz/cadenz.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/run/FileJob.h"
#include "tools/cadenz/cli/ToolOptions.h"

struct PlannedFile {
    FileTask task;
    int64_t frames = 0;
    std::optional<std::string> error;  // the input could not be opened
    // Standard input and FIFOs can be read only once: they stay open from planning.
    std::unique_ptr<CAudioReader> openInput;
};

// Opens each input's header and names its outputs. A usage error when an
// output's type cannot hold the input; an input that cannot be read (or
// whose click file cannot be used at its rate) is kept with its error.
std::vector<PlannedFile> PlanFiles(const ToolOptions& options, const std::vector<std::string>& inputs,
                                   const CadenzSettings& settings);
// Every conflict, named; under -n the inputs whose outputs exist are
// dropped from `plan` with a note.
std::vector<std::string> CheckOutputs(std::vector<PlannedFile>& plan, EOverwrite overwrite,
                                      std::vector<std::string>& notes);
