// The names of the beat list and plot of each input. A name that ends in
// "/" is a folder to write NAME.beats.txt or NAME.png into; in a batch any
// other name is the ending of a file beside each input ("beats.txt" makes
// song.beats.txt); for a single input it is the file itself.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct ResultKind {
    const char* option;        // "--beats"
    const char* defaultEnding;  // "beats.txt": the ending in a folder
};

inline constexpr ResultKind kBeatsResult{"--beats", "beats.txt"};
inline constexpr ResultKind kPlotResult{"--plot", "png"};

// Whether the name stands for one file per input rather than a file.
bool NamesResultPerInput(const std::string& given, bool batch);
// The file `given` names for `input`. A usage error when it needs a name
// from standard input, which has none.
// With `keepTree` (--keep-tree ROOT) a folder name gets the input's own
// folders below ROOT too (DIR/artist/album/NAME.beats.txt).
std::string ResultPathFor(const ResultKind& kind, const std::string& given,
                          const std::string& input, bool batch, const std::string& keepTree = "");
// `folder`, with the input's folders below `root` when `root` is given. The
// paths are compared as written, made absolute: an input reached through a
// link below ROOT counts as below it.
std::string MirroredFolder(const std::string& folder, const std::string& input,
                           const std::string& root);
// The input's path below `root`, or nothing when it lies outside (or is
// ROOT itself, or standard input).
std::optional<std::string> PathBelow(const std::string& input, const std::string& root);
