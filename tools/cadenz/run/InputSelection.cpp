#include "tools/cadenz/run/InputSelection.h"

#include <sndfile.h>

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <utility>

#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/output/OutputChecks.h"
#include "tools/cadenz/run/Shard.h"

namespace {

namespace fs = std::filesystem;

// NAME.cadenz.EXT: what this tool writes beside its inputs.
bool IsToolOutput(const std::string& path)
{
    const std::string stem = fs::path(path).stem().string();
    return stem.size() > 7 && stem.compare(stem.size() - 7, 7, ".cadenz") == 0;
}

}  // namespace

// With -f (or -o) the tool's own outputs are processed too, except where
// this run writes them anew from their own input.
std::vector<std::string> SelectInputs(const ToolOptions& options, std::vector<std::string>& notes)
{
    std::vector<std::string> selected;
    std::vector<std::string> skipped;
    // One file reached by two names is one input: by device and inode.
    std::vector<std::string> distinct;
    std::map<std::pair<dev_t, ino_t>, std::string> seen;
    for (std::size_t position = 0; position < options.inputs.size(); ++position) {
        const std::string& input = options.inputs[position];
        if (options.shard && !InShard(position, *options.shard))
            continue;
        struct stat status {};
        if (input != kStandardStream && ::stat(input.c_str(), &status) == 0) {
            const auto [it, fresh] = seen.emplace(std::make_pair(status.st_dev, status.st_ino), input);
            if (!fresh) {
                notes.push_back(input + ": skipped; the same file as " + it->second);
                continue;
            }
        }
        distinct.push_back(input);
    }
    // An input named alone is what the user asked for, whatever its name;
    // the tool's outputs are left out of several (a glob's, a list's).
    const bool alone = distinct.size() == 1 && !options.shard && options.filesFrom.empty();
    for (const std::string& input : distinct) {
        if (input == kStandardStream || alone || !IsToolOutput(input) || !options.output.empty()) {
            selected.push_back(input);
            continue;
        }
        if (options.overwrite != EOverwrite::Force) {
            skipped.push_back(input);
            continue;
        }
        std::string source;
        for (const std::string& other : distinct) {
            if (other != input && SameFile(DefaultOutputFor(other, SF_FORMAT_WAV, options.type), input))
                source = other;
        }
        if (source.empty())
            selected.push_back(input);
        else
            notes.push_back(input + ": skipped; this run writes it anew from " + source);
    }
    if (!skipped.empty()) {
        std::string names;
        for (const std::string& name : skipped)
            names += (names.empty() ? "" : ", ") + name;
        notes.push_back("skipped " + std::to_string(skipped.size()) + " output" +
                        (skipped.size() == 1 ? "" : "s") + " of cadenz given as input" +
                        (skipped.size() == 1 ? "" : "s") + " (" + names +
                        "); -f processes them too");
    }
    return selected;
}


std::string DefaultOutputFor(const std::string& input, int format, const std::string& type)
{
    const std::string path = DefaultOutputPath(input, format);
    return type.empty() ? path : std::filesystem::path(path).replace_extension(type).string();
}

