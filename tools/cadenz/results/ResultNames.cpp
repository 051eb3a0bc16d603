/*
 * Turns the name given to an output option into the path of one input's result. The name is first
 * classed as literal or per input; a literal one is returned unchanged. A folder name takes the
 * input's stem and the default ending, with the input's subfolders added when a root to mirror is
 * given. Names that cannot be resolved end in a UsageError.
 */
#include "tools/cadenz/results/ResultNames.h"

#include <filesystem>

#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

bool IsFolderName(const std::string& given)
{
    return !given.empty() && given.back() == '/';
}

}  // namespace

bool NamesResultPerInput(const std::string& given, bool batch)
{
    // The standard stream keeps its meaning in a batch: it stays one shared output.
    return IsFolderName(given) || (batch && given != kStandardStream);
}

std::optional<std::string> PathBelow(const std::string& input, const std::string& root)
{
    if (input == kStandardStream)
        return std::nullopt;
    std::error_code ec;
    const std::filesystem::path path = std::filesystem::absolute(input, ec).lexically_normal();
    const std::filesystem::path base = std::filesystem::absolute(root, ec).lexically_normal();
    const std::filesystem::path below = path.lexically_relative(base);
    // The first component is compared, not the text, so an entry named "..x" still counts as
    // inside. For root /m, /m/a/b.wav gives a/b.wav, while /n/b.wav gives ../n/b.wav and is
    // refused.
    if (ec || below.empty() || below == "." || *below.begin() == "..")
        return std::nullopt;
    return below.string();
}

std::string MirroredFolder(const std::string& folder, const std::string& input,
                           const std::string& root)
{
    if (root.empty())
        return folder;
    const std::optional<std::string> below = PathBelow(input, root);
    if (!below)
        throw UsageError("--keep-tree " + root + ": " + input + " is not inside it");
    // Only the folders are kept: out/ with a/b/song.wav below the root gives out/a/b.
    return (std::filesystem::path(folder) / std::filesystem::path(*below).parent_path()).string();
}

std::string ResultPathFor(const ResultKind& kind, const std::string& given,
                          const std::string& input, bool batch, const std::string& keepTree)
{
    if (!NamesResultPerInput(given, batch))
        return given;
    if (input == kStandardStream)
        throw UsageError(std::string(kind.option) + " " + given +
                         ": standard input has no name to make one from; give a file name");
    const std::filesystem::path path(input);
    std::error_code ec;
    const std::filesystem::path named(given);
    // DIR/ENDING with several inputs: DIR/NAME.ENDING, in that folder.
    std::string folder = IsFolderName(given) ? given : named.parent_path().string();
    // Trailing slashes go, but a lone "/" must survive as the root folder.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
        const std::string shown = std::string(kind.option) + " " + given + ": ";
        if (std::filesystem::exists(folder, ec))
            throw UsageError(shown + folder + " is a file, not a folder");
        throw UsageError(shown + (IsFolderName(given) ? "" : folder + ": ") + "no such folder");
    }
    if (IsFolderName(given))
        return (std::filesystem::path(MirroredFolder(given, input, keepTree)) /
                (path.stem().string() + "." + kind.defaultEnding))
            .string();
    const std::string file = named.filename().string();
    // The dot is put back when the name is joined, so ".beats.txt" and "beats.txt" give the same
    // result.
    const std::string ending = file.front() == '.' ? file.substr(1) : file;
    // For music/song.wav, "beats.txt" gives music/song.beats.txt and "out/beats.txt" gives
    // out/song.beats.txt.
    const std::filesystem::path beside = folder.empty() ? path.parent_path() : named.parent_path();
    return (beside / (path.stem().string() + "." + ending)).string();
}
