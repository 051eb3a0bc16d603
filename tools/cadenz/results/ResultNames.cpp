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
    return IsFolderName(given) || (batch && given != kStandardStream);
}

std::string ResultPathFor(const ResultKind& kind, const std::string& given,
                          const std::string& input, bool batch)
{
    if (!NamesResultPerInput(given, batch))
        return given;
    if (input == kStandardStream)
        throw UsageError(std::string(kind.option) + " " + given +
                         ": standard input has no name to make one from; give a file name");
    const std::filesystem::path path(input);
    std::error_code ec;
    if (IsFolderName(given) && !std::filesystem::is_directory(given, ec))
        throw UsageError(std::string(kind.option) + " " + given + ": no such folder");
    if (IsFolderName(given))
        return (std::filesystem::path(given) / (path.stem().string() + "." + kind.defaultEnding))
            .string();
    const std::string ending = given.front() == '.' ? given.substr(1) : given;
    return (path.parent_path() / (path.stem().string() + "." + ending)).string();
}
