// --shard K/N: one of N equal shares of the inputs, so that N tasks of any
// scheduler cover a list once without speaking to each other. The shares
// interleave (position p belongs to share p % N): a list that grows at its
// end keeps every earlier input in its share, and a list sorted by folder
// spreads each album's long and short files over all the tasks.
#pragma once

#include <cstddef>
#include <string_view>

#include "tools/cadenz/cli/ToolOptions.h"

// "K/N" with N from 1 and K from 0 to N. K = N is share 0, so that a job
// array numbered 1..N (Slurm's --array=1-N) covers the list as one
// numbered 0..N-1 does. A usage error otherwise.
ShardChoice ParseShard(std::string_view text);
// Whether the input at `position` in the list belongs to the share.
bool InShard(std::size_t position, const ShardChoice& shard);
