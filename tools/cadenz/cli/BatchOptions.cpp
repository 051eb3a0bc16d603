/*
 * Completes and checks the options that concern many inputs at once. AddListedInputs appends the
 * names from --files-from to the inputs; CheckBatchOptions then tests how the options combine. The
 * list has to be added before the check, because CheckKeepTree walks the inputs and would miss
 * names added later. AddListedInputs throws at its first problem, while CheckBatchOptions gathers
 * its problems and throws them together.
 */
#include "tools/cadenz/cli/BatchOptions.h"

#include <algorithm>
#include <filesystem>

#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/results/ResultNames.h"
#include "tools/cadenz/run/FileList.h"

namespace {

// Past this many, the names of inputs outside --keep-tree's ROOT are only counted.
constexpr std::size_t kNamedOutside = 10;

// Judged by the text alone: the folder need not exist.
bool IsFolderName(const std::string& given)
{
    return !given.empty() && given.back() == '/';
}

void CheckKeepTree(const ToolOptions& o, std::vector<std::string>& problems)
{
    if (o.keepTree.empty())
        return;
    // With an error code is_directory does not throw; a path that cannot be examined counts as no
    // folder.
    std::error_code ec;
    if (!std::filesystem::is_directory(o.keepTree, ec)) {
        problems.push_back("--keep-tree " + o.keepTree + ": is not a folder");
        return;
    }
    if (o.outputDir.empty() && !IsFolderName(o.beats) && !IsFolderName(o.plot)) {
        problems.push_back("--keep-tree applies to --output-dir DIR, --beats DIR/ and "
                           "--plot DIR/; none is given");
        return;
    }
    std::size_t outside = 0;
    for (const std::string& input : o.inputs) {
        if (PathBelow(input, o.keepTree))
            continue;
        // Counts every input outside but names only the first ten: 13 outside give ten messages
        // and one saying "and 3 more".
        if (++outside <= kNamedOutside)
            problems.push_back("--keep-tree " + o.keepTree + ": " +
                               (input == "-" ? std::string("standard input") : input) +
                               " is not inside it");
    }
    if (outside > kNamedOutside)
        problems.push_back("--keep-tree " + o.keepTree + ": and " +
                           std::to_string(outside - kNamedOutside) + " more inputs outside it");
}

}  // namespace

void AddListedInputs(ToolOptions& options)
{
    if (options.filesFrom.empty()) {
        if (options.nulSeparated)
            throw UsageError("-0 (--null) reads the list of --files-from; give --files-from FILE");
        return;
    }
    // Tested before the list is read, so standard input is not used up by a run that is refused.
    if (options.filesFrom == "-" &&
        std::find(options.inputs.begin(), options.inputs.end(), std::string("-")) !=
            options.inputs.end())
        throw UsageError("standard input (-) can be read only once: it holds the list of "
                         "--files-from -");
    std::vector<std::string> listed = ReadFileList(options.filesFrom, options.nulSeparated);
    if (listed.empty())
        throw UsageError("--files-from " +
                         (options.filesFrom == "-" ? std::string("standard input")
                                                   : options.filesFrom) +
                         ": lists no files");
    options.inputs.insert(options.inputs.end(), std::make_move_iterator(listed.begin()),
                          std::make_move_iterator(listed.end()));
}

void CheckBatchOptions(const ToolOptions& o)
{
    std::vector<std::string> problems;
    // Whether a list was given, not how long it is: -o is refused even for a list of one name.
    const bool list = !o.filesFrom.empty();
    if (list && !o.output.empty())
        problems.push_back("-o names the output of a single input, not of a list; "
                           "--output-dir DIR puts each output there");
    if (list && (o.beats == "-" || o.plot == "-"))
        problems.push_back("standard output (-) holds the beats of a single input, not of a "
                           "list; give DIR/ or an ending such as beats.txt");
    if (o.resume && o.log.empty())
        problems.push_back("--resume reads the log of an earlier run; give --log FILE.jsonl");
    if (o.log == "-")
        problems.push_back("--log -: the log is a file that runs append to; name one");
    // The chain reports at most one problem with --output-dir, and looks at the disk only when the
    // options themselves agree.
    if (!o.outputDir.empty()) {
        std::error_code ec;
        if (!o.output.empty())
            problems.push_back("-o and --output-dir cannot be given together");
        else if (o.noAudio)
            problems.push_back("--no-audio writes no audio; --output-dir does not apply");
        else if (!std::filesystem::is_directory(o.outputDir, ec))
            problems.push_back("--output-dir " + o.outputDir + ": no such folder");
    }
    CheckKeepTree(o, problems);
    if (!problems.empty())
        throw UsageErrors(problems);
}
