/*
 * Turns the text K/N into a share and tells which list positions fall in it. ParseShard leaves a
 * count of at least 1 and an index below it, and InShard relies on both for its remainder.
 */
#include "tools/cadenz/run/Shard.h"

#include <charconv>
#include <string>

#include "tools/cadenz/cli/ToolError.h"

namespace {

bool ParseWhole(std::string_view text, unsigned& value)
{
    // The number must fill the whole text: "3x" stops early, "-1" does not match an unsigned
    // value, and one too large sets ec. A second slash, as in "1/2/3", fails here too.
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size();
}

}  // namespace

ShardChoice ParseShard(std::string_view text)
{
    const std::string shown(text);
    const std::size_t slash = text.find('/');
    ShardChoice shard;
    if (slash == std::string_view::npos || !ParseWhole(text.substr(0, slash), shard.index) ||
        !ParseWhole(text.substr(slash + 1), shard.count)) {
        // An unset variable leaves "/" or "3/": say which one is missing.
        std::string hint;
        if (text.empty() || text.front() == '/' || text.back() == '/')
            hint = " (under Slurm, $SLURM_ARRAY_TASK_ID and $SLURM_ARRAY_TASK_COUNT are set in "
                   "the tasks of a job array: sbatch --array=0-N-1)";
        throw UsageError("--shard " + shown + ": expected K/N, two whole numbers" + hint);
    }
    if (shard.count == 0)
        throw UsageError("--shard " + shown + ": N, the number of shares, is at least 1");
    if (shard.index > shard.count)
        throw UsageError("--shard " + shown + ": K counts from 0 to N-1 (N is taken as 0, for "
                                              "arrays numbered from 1); an array with a step "
                                              "or gaps does not cover the list");
    // A remainder by N is never N, so 4/4 would match nothing; as share 0 it takes positions 0, 4,
    // 8.
    if (shard.index == shard.count)
        shard.index = 0;
    return shard;
}

bool InShard(std::size_t position, const ShardChoice& shard)
{
    return position % shard.count == shard.index;
}
