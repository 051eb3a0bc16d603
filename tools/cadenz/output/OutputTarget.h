// Where an output goes and how it may be written there. Only a regular
// file (or a path with nothing there yet) is written beside and renamed
// into place; a device, a FIFO, standard output and the like are written
// into as they are and never replaced.
#pragma once

#include <string>

enum class EOutputKind {
    StandardOutput,  // "-"
    InPlace,         // an existing device, FIFO or socket, or a file reached through /dev or /proc
    NewFile,
    ExistingFile,    // a regular file; replaced only when overwriting is allowed
    Directory,
};

struct OutputTarget {
    std::string path;   // as the user named it
    std::string final;  // what a file is renamed to: the end of a chain of symbolic links
    EOutputKind kind = EOutputKind::NewFile;
    // -f: a file that appears at `final` while the output is written is
    // replaced. Without it the new output fails and the other file stays.
    // An ExistingFile that reached the writing was allowed to be replaced.
    bool mayReplace = false;
};

OutputTarget ClassifyOutput(const std::string& path);
// The path made absolute and normal where the absolute name fits PATH_MAX;
// in a working folder deeper than that, as given (relative names still
// open there, absolute ones never).
std::string UsablePath(const std::string& path);
// "standard output" for "-", else the path.
std::string ShownName(const std::string& path);
