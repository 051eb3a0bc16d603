// The options of a batch (--files-from, --shard, --log, --resume,
// --output-dir, --keep-tree): the list read into the inputs, and the
// checks that hold for all of it before any work.
#pragma once

#include "tools/cadenz/cli/ToolOptions.h"

// The listed paths after those of the command line. A usage error for an
// unreadable or malformed list, or -0 without a list.
void AddListedInputs(ToolOptions& options);
// A usage error naming every problem of the batch options.
void CheckBatchOptions(const ToolOptions& options);
