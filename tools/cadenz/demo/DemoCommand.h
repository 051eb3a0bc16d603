// `cadenz demo [DIR]`: a groove at a known tempo through the effect, with
// the input, output, beat list and plot written into DIR, and a score of
// the beats found against the true ones.
#pragma once

#include <ostream>

#include "tools/cadenz/output/TempFiles.h"
#include "tools/cadenz/cli/ToolOptions.h"

// Returns the exit code. Files of an earlier demo in DIR are replaced only
// with -f, as any other output.
int RunDemo(const ToolOptions& options, CTempFiles& temps, std::ostream& out);
