/*
 * Judges outputs by their paths and what is there now, and returns each objection as text for the
 * caller to report. RefusedOutput goes from the gravest reason to the mildest and stops at the
 * first. FileIdentity gives the names that SameFile and CInputFiles compare, so a change to it
 * changes which outputs count as inputs.
 */
#include "tools/cadenz/output/OutputChecks.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>

#include "tools/cadenz/results/BeatPlot.h"

namespace {

namespace fs = std::filesystem;

// Has libsndfile try to open the file; one that cannot be read or is not recognised counts as no
// audio.
bool IsAudioFile(const std::string& path)
{
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr)
        return false;
    sf_close(file);
    return true;
}

// Whether standard output is the input's file: a shell's `1<>song.wav`
// or `>>` would have the output written over it. Only regular files count;
// an input named "-" is compared through standard input.
bool InputIsStandardOutput(const std::string& input)
{
    struct stat out {}, in {};
    if (::fstat(STDOUT_FILENO, &out) != 0 || !S_ISREG(out.st_mode))
        return false;
    const int got = input == "-" ? ::fstat(STDIN_FILENO, &in) : ::stat(input.c_str(), &in);
    // Both are compared, since an inode number is unique only within its file system.
    return got == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

}  // namespace

// Links are resolved as far as the path exists and the rest is tidied as text, so a file not yet
// created has an identity too: in /music, ./new.wav becomes /music/new.wav. A result of PATH_MAX
// or longer could not be passed to a system call, so UsablePath stands in, as it does on an error.
std::string FileIdentity(const std::string& path)
{
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    return ec || canonical.native().size() >= PATH_MAX ? UsablePath(path) : canonical.string();
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code ec;
    // Equal names settle it even for files that do not exist; equivalent adds hard links, and
    // gives false on an error.
    return FileIdentity(a) == FileIdentity(b) || fs::equivalent(a, b, ec);
}

std::optional<std::string> RefusedOutput(const OutputTarget& target, EOutputRole role,
                                         const std::vector<std::string>& inputs)
{
    // Indexes all inputs on every call; for many outputs, build one CInputFiles and use the other
    // overload.
    return RefusedOutput(target, role, CInputFiles(inputs));
}

std::optional<std::string> RefusedOutput(const OutputTarget& target, EOutputRole role,
                                         const CInputFiles& inputs)
{
    if (target.kind == EOutputKind::StandardOutput) {
        // Standard output has no path to look up, so each input is compared with the open
        // descriptor.
        for (const std::string& input : inputs.All()) {
            if (InputIsStandardOutput(input))
                return "standard output: is the input " + (input == "-" ? "(standard input)" : input) +
                       "; inputs are never overwritten";
        }
        return std::nullopt;
    }
    if (inputs.Find(target.path) != nullptr)
        return target.path + ": is an input; inputs are never overwritten";
    if (target.kind == EOutputKind::Directory)
        return target.path + ": is a directory";
    const char* option = role == EOutputRole::Beats ? "--beats" : "--plot";
    // Audio over audio is left to the overwrite policy. Only an existing file is opened here,
    // since opening a FIFO to read could block.
    if (role != EOutputRole::Audio && target.kind == EOutputKind::ExistingFile &&
        IsAudioFile(target.final))
        return target.path + ": is an audio file; " + option + " does not write over it";
    // The format is taken from the name, which a device or FIFO need not have.
    if (role == EOutputRole::Plot && target.kind != EOutputKind::InPlace &&
        !PlotFormatFor(target.path))
        return target.path + ": --plot draws PNG, SVG or PDF; name the file .png, .svg or .pdf";
    return std::nullopt;
}

namespace {

std::string Shown(const std::string& input)
{
    return input == "-" ? "standard input" : input;
}

const char* RoleName(EOutputRole role)
{
    switch (role) {
    case EOutputRole::Beats: return "beat list";
    case EOutputRole::Plot: return "plot";
    default: return "audio";
    }
}

}  // namespace

std::string ClashMessage(const std::string& path, const std::string& firstInput, EOutputRole first,
                         const std::string& secondInput, EOutputRole second)
{
    // One input clashing with itself means two of its outputs share a name, so the roles are told;
    // otherwise the two inputs are.
    if (firstInput == secondInput)
        return path + ": named for both the " + RoleName(first) + " and the " + RoleName(second) +
               " of " + Shown(firstInput) + "; give each its own name";
    return path + ": would be written for both " + Shown(firstInput) + " and " +
           Shown(secondInput);
}

std::optional<std::string> UnwritableFolder(const OutputTarget& target)
{
    if (target.kind != EOutputKind::NewFile && target.kind != EOutputKind::ExistingFile)
        return std::nullopt;
    // The folder of the final path is the one checked, as the file is made there; messages show
    // the folder as given, when the path has one.
    const fs::path folder = fs::path(target.final).parent_path();
    // A bare name such as out.wav has an empty parent, meaning the current folder.
    const std::string dir = folder.empty() ? "." : folder.string();
    const fs::path given = fs::path(target.path).parent_path();
    const std::string shown = given.empty() ? dir : given.string();
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return target.path + ": " + (fs::exists(dir, ec) ? shown + " is a file, not a folder"
                                                         : "no such folder " + shown);
    // Creating an entry in a folder needs both write and search permission.
    if (::access(dir.c_str(), W_OK | X_OK) != 0)
        return target.path + ": cannot create a file in " + shown + ": " + std::strerror(errno);
    return std::nullopt;
}

std::string ExistsMessage(const OutputTarget& target, bool hasInput)
{
    return target.path + ": exists; -f overwrites it" + (hasInput ? ", -n skips its input" : "");
}

std::vector<std::string> StandardOutputProblems(const std::vector<const OutputTarget*>& outputs,
                                                bool audioToStandardOutput)
{
    // Collected rather than returned at the first, so that both problems can be told at once.
    std::vector<std::string> problems;
    std::size_t count = 0;
    for (const OutputTarget* target : outputs)
        count += target->kind == EOutputKind::StandardOutput;
    if (count > 1)
        problems.push_back("only one output can go to standard output (-)");
    if (audioToStandardOutput && ::isatty(STDOUT_FILENO))
        problems.push_back(
            "-o -: standard output is a terminal; redirect it (> out.wav) or pipe it (| play -)");
    return problems;
}
