// Whole-file replacement that a crash cannot leave half done.
#pragma once

#include <optional>
#include <string>

// The file's bytes; nothing when it cannot be read (absent included).
std::optional<std::string> ReadWholeFile(const std::string& path);

// Writes bytes to a new file in the same folder, flushes it to disk and
// renames it over path, so readers see the old file or the new one, never
// a mixture. A symbolic link at path is followed. False when any step
// fails; path is then as it was.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);
