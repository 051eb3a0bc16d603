#include "platform/posix/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace {

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the file, creating it when missing; `created` tells which.
int OpenOrCreate(const std::string& path, bool& created)
{
    for (;;) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) {
            created = false;
            return fd;
        }
        // The umask applies, as to any new file of the save.
        fd = open(path.c_str(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            created = fd >= 0;
            return fd;
        }
        // Another save created it between the two calls: open that one.
    }
}

}  // namespace

std::optional<CFileLock> CFileLock::Acquire(const std::string& path, std::chrono::milliseconds bound)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + bound;
    auto pause = std::chrono::microseconds(100);
    for (;;) {
        bool created = false;
        const int fd = OpenOrCreate(path, created);
        if (fd < 0)
            return std::nullopt;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // A save that held the lock before us may have renamed a new
            // file into place: the lock counts only on the file at path.
            struct stat held {}, current {};
            if (fstat(fd, &held) == 0 && stat(path.c_str(), &current) == 0 && SameFile(held, current))
                return CFileLock(fd, path, created);
            close(fd);
            continue;
        }
        const int error = errno;
        close(fd);
        if (error != EWOULDBLOCK && error != EINTR) {
            errno = error;
            return std::nullopt;
        }
        if (Clock::now() >= until) {
            errno = EWOULDBLOCK;
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        // Saves take milliseconds (one fsync); no need to poll faster.
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

CFileLock::CFileLock(CFileLock&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)), m_bCreated(other.m_bCreated)
{
    other.m_fd = -1;
}

CFileLock::~CFileLock()
{
    if (m_fd < 0)
        return;
    const int saved = errno;
    struct stat held {}, current {};
    // Still the empty file of ours, not replaced by the save: take it away,
    // so that a failed save leaves no file where there was none.
    if (m_bCreated && fstat(m_fd, &held) == 0 && held.st_size == 0 &&
        stat(m_path.c_str(), &current) == 0 && SameFile(held, current))
        unlink(m_path.c_str());
    close(m_fd);
    errno = saved;
}
