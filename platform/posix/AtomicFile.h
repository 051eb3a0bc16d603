// Whole-file replacement that a crash cannot leave half done.
#pragma once

#include <string>

enum class EReadStatus { Read, Missing, Failed };

struct CFileRead {
    EReadStatus status;
    // Empty unless Read.
    std::string bytes;
};

// The file's bytes. Missing only when the file does not exist; any other
// error (no permission, a folder, a failed read) is Failed.
CFileRead ReadWholeFile(const std::string& path);

// Writes bytes to a new file in the same folder, flushes it to disk and
// renames it over path, so readers see the old file or the new one, never
// a mixture. A symbolic link at path is followed. False when any step
// fails; path is then as it was.
bool ReplaceFileAtomically(const std::string& path, const std::string& bytes);

// The file a symbolic link at path points to, or path itself.
std::string ResolvedTarget(const std::string& path);

// Removes the temporary files that ReplaceFileAtomically left beside path
// in processes that died mid-save (their process no longer runs). Call it
// only while holding the file's lock, so that no live save owns one.
void RemoveStaleTemporaries(const std::string& path);
