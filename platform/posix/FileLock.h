// An advisory lock on a file that is replaced by rename: whoever holds it
// may read the file, change it and rename the result into place, and no
// other save of the same file runs in between, in this process or another.
#pragma once

#include <chrono>
#include <optional>
#include <string>

class CFileLock {
public:
    // Locks the file at path (a symbolic link is followed), creating it
    // empty when it is missing; gives up after `bound`. Nothing, with errno
    // set, when the lock could not be had: EWOULDBLOCK when another holder
    // kept it for the whole bound, else the reason the file could not be
    // opened.
    static std::optional<CFileLock> Acquire(const std::string& path,
                                            std::chrono::milliseconds bound);

    CFileLock(CFileLock&& other) noexcept;
    CFileLock& operator=(CFileLock&&) = delete;
    CFileLock(const CFileLock&) = delete;
    CFileLock& operator=(const CFileLock&) = delete;
    // Removes the empty file that Acquire created when nothing replaced it,
    // then unlocks.
    ~CFileLock();

private:
    CFileLock(int fd, std::string path, bool created) : m_fd(fd), m_path(std::move(path)), m_bCreated(created) {}

    int m_fd = -1;
    std::string m_path;
    bool m_bCreated = false;
};
