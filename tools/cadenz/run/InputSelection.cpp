#include "tools/cadenz/run/InputSelection.h"

#include <sndfile.h>

#include <filesystem>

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
    for (std::size_t position = 0; position < options.inputs.size(); ++position) {
        const std::string& input = options.inputs[position];
        if (options.shard && !InShard(position, *options.shard))
            continue;
        if (input == kStandardStream || !IsToolOutput(input) || !options.output.empty()) {
            selected.push_back(input);
            continue;
        }
        if (options.overwrite != EOverwrite::Force) {
            skipped.push_back(input);
            continue;
        }
        std::string source;
        for (const std::string& other : options.inputs) {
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

