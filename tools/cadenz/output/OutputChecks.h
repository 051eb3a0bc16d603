// The checks every output passes before any work starts: what may never
// be written over, and what the overwrite policy decides.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/cadenz/output/InputFiles.h"
#include "tools/cadenz/output/OutputTarget.h"

enum class EOutputRole {
    Audio,
    Beats,  // --beats
    Plot,   // --plot
};

// Why `target` can never be written, whatever the options say: it is one of
// the inputs, a directory, an audio file under a beat list or plot, or a
// plot in a format that is not drawn. Nothing when it may be written.
std::optional<std::string> RefusedOutput(const OutputTarget& target, EOutputRole role,
                                         const CInputFiles& inputs);
std::optional<std::string> RefusedOutput(const OutputTarget& target, EOutputRole role,
                                         const std::vector<std::string>& inputs);
// Whether the two paths name the same file (links and spellings included).
bool SameFile(const std::string& a, const std::string& b);
// A stable name for the file a path leads to, for telling outputs apart.
std::string FileIdentity(const std::string& path);
// "X: exists; -f overwrites it, -n skips its input".
// Why the folder of a file `target` cannot take a new file (missing, a
// file, not writable), found before any work; none for streams and devices.
std::optional<std::string> UnwritableFolder(const OutputTarget& target);
// Two outputs at one file: of one input (its audio and its beat list) or
// of two inputs.
std::string ClashMessage(const std::string& path, const std::string& firstInput, EOutputRole first,
                         const std::string& secondInput, EOutputRole second);
std::string ExistsMessage(const OutputTarget& target, bool hasInput = true);
// The outputs that go to standard output: at most one, and audio not to a
// terminal. The problems found, if any.
std::vector<std::string> StandardOutputProblems(const std::vector<const OutputTarget*>& outputs,
                                                bool audioToStandardOutput);
