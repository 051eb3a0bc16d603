// The temporary files of unfinished outputs, so that a run that is
// interrupted by a signal can remove them before it ends.
#pragma once

#include <mutex>
#include <random>
#include <set>
#include <string>

// A hidden name for a temporary file beside `final`: ".NAME.xxxxxxxx.part",
// or ".cadenz-xxxxxxxx.part" when that would pass the file system's limit
// on a name (255 bytes).
std::string TemporaryNameBeside(const std::string& final, std::random_device& random);

// Safe to use from every thread and from the signal watcher.
class CTempFiles {
public:
    void Add(const std::string& path);
    // The owner removed the file itself.
    void Forget(const std::string& path);
    // Renames `temp` to `final` and forgets it, in one step as far as
    // RemoveAll is concerned. Returns 0 or the errno of the failure. With
    // `replace` false a file that is at `final` already stays, and the
    // result is EEXIST.
    int Commit(const std::string& temp, const std::string& final, bool replace = true);
    // Gives a file without a name (O_TMPFILE) the name `final`, under the
    // same lock; through a listed temporary name when it replaces a file.
    int Link(int fd, const std::string& final, bool replace);
    // Removes every file still listed and holds the lock for good: the
    // process is about to end and nothing may appear behind it.
    void RemoveAllAndHold();

private:
    std::mutex m_mutex;
    std::set<std::string> m_paths;
};
