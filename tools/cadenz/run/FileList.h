// --files-from: a list of inputs, one path per line or, with -0, ended by
// NUL bytes as `find -print0` writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The paths in `text`. In lines, blank lines are skipped and a CR before
// the newline is dropped (a list saved on Windows); with `nulSeparated`
// every byte but NUL belongs to a name and empty entries are skipped. The
// last entry needs no terminator. A usage error, naming the entry, for a
// NUL in a line list or an entry of "-" (standard input is no file of a
// list).
std::vector<std::string> ParseFileList(std::string_view text, bool nulSeparated,
                                       const std::string& source);
// Reads `source` whole ("-": standard input) and parses it.
std::vector<std::string> ReadFileList(const std::string& source, bool nulSeparated);
