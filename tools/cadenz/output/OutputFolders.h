// --keep-tree's folders below --output-dir, --beats DIR/ and --plot DIR/:
// made when an input's outputs are about to be written, not before, so that
// a run stopped by a usage error leaves nothing behind.
#pragma once

#include <string>
#include <vector>

// Makes the missing folders above each path, as `mkdir -p` does (a folder
// that another process makes at the same time is fine; a file in the way
// is not). Returns the problem, or an empty string.
std::string MakeFoldersFor(const std::vector<std::string>& paths);
