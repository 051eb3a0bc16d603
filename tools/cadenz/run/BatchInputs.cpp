/*
 * Narrows the given inputs in steps: the shard's share by list position, then what SelectInputs
 * keeps, then with --resume what the log does not have as done. Dropped compares the share with
 * the selection, so what SelectInputs left out is recorded as skipped.
 */
#include "tools/cadenz/run/BatchInputs.h"

#include <unordered_set>

#include "tools/cadenz/results/ResultsLog.h"
#include "tools/cadenz/run/InputSelection.h"
#include "tools/cadenz/run/Shard.h"

std::vector<std::string> Dropped(const std::vector<std::string>& before,
                                 const std::vector<std::string>& after)
{
    // One walk over both lists, so `after` must keep the order of `before`. Repeats pair up in
    // turn: a, b, a against a, a drops only b.
    std::vector<std::string> dropped;
    std::size_t next = 0;
    for (const std::string& input : before) {
        if (next < after.size() && after[next] == input)
            ++next;
        else
            dropped.push_back(input);
    }
    return dropped;
}

BatchInputs ChooseInputs(const ToolOptions& options, std::vector<std::string>& notes)
{
    BatchInputs chosen;
    std::vector<std::string> share;
    for (std::size_t i = 0; i < options.inputs.size(); ++i) {
        if (!options.shard || InShard(i, *options.shard))
            share.push_back(options.inputs[i]);
    }
    std::vector<std::string> selected = SelectInputs(options, notes);
    // Compared before the loop below moves strings out of `selected`.
    for (const std::string& input : Dropped(share, selected))
        chosen.skipped.emplace_back(input, "an output of cadenz");
    if (!options.resume) {
        chosen.inputs = std::move(selected);
        return chosen;
    }
    const std::unordered_set<std::string> done = LoggedDone(options.log);
    for (std::string& input : selected) {
        if (done.count(input) != 0)
            ++chosen.resumed;
        else
            chosen.inputs.push_back(std::move(input));
    }
    if (chosen.resumed > 0)
        notes.push_back(std::to_string(chosen.resumed) + " input" +
                        (chosen.resumed == 1 ? "" : "s") + " done already by " + options.log +
                        " (--resume)");
    return chosen;
}
