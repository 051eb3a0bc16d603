// The inputs of one command line: their outputs planned and checked, then
// processed in parallel, one stream per thread.
#pragma once

#include "cadenz/cadenz.h"
#include "tools/cadenz/output/TempFiles.h"
#include "tools/cadenz/cli/ToolOptions.h"

// Returns the exit code: 0 when every file was done or skipped, 2 when any
// could not be read or written. Throws a usage error, naming every
// conflict, when outputs would collide, overwrite an input or an existing
// file; nothing is processed then.
int ProcessFiles(const ToolOptions& options, const CadenzSettings& settings, CTempFiles& temps);
