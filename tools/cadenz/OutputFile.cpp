/*
 * Opens, fills and publishes one output in one of two ways. New and existing files are written
 * under a temporary name that is listed in the shared CTempFiles, then synced, closed and renamed
 * by Commit; standard output and in-place targets are written directly through a descriptor. The
 * constructor picks the way, and Renamed tells the other methods which one applies. Without a
 * successful Commit, the destructor removes the temporary file and its entry.
 */
#include "tools/cadenz/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "tools/cadenz/ToolError.h"

namespace {

// "out/song.wav" may give "out/.song.wav.1a2b3c4d.part". Staying in the target's folder keeps both
// names on one file system, which rename needs. The suffix takes 14 characters and the terminator,
// within the 16.
std::string TempPathFor(const std::filesystem::path& final, std::random_device& random)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    const std::string name = "." + final.filename().string() + suffix;
    return (final.parent_path() / name).string();
}

// /dev/stdout, /dev/fd/3 and the like name a descriptor that is open
// already; it is used as it is, since reopening it through /proc needs
// rights over the pipe or file behind it that the process may not have.
int DescriptorNamedBy(const std::string& path)
{
    if (path == "/dev/stdout")
        return STDOUT_FILENO;
    if (path == "/dev/stderr")
        return STDERR_FILENO;
    for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        const std::size_t length = std::strlen(prefix);
        if (path.compare(0, length, prefix) != 0 || path.size() == length)
            continue;
        int fd = 0;
        for (std::size_t i = length; i < path.size(); ++i) {
            // The bound is tested before the multiplication, so fd cannot overflow: at most 100000
            // * 10 + 9. "/dev/fd/3" gives 3, "/dev/fd/3x" gives -1.
            if (path[i] < '0' || path[i] > '9' || fd > 100000)
                return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

}  // namespace

COutputFile::COutputFile(const OutputTarget& target, CTempFiles& temps)
    : m_target(target), m_temps(temps)
{
    // Normalised so that spellings such as "/dev/./stdout" match too.
    const std::string normal = std::filesystem::path(m_target.path).lexically_normal().string();
    const int named = m_target.kind == EOutputKind::StandardOutput ? STDOUT_FILENO
                      : m_target.kind == EOutputKind::InPlace      ? DescriptorNamedBy(normal)
                                                                   : -1;
    if (named >= 0) {
        // A duplicate, so that closing this output leaves the process's own descriptor open.
        m_fd = ::fcntl(named, F_DUPFD_CLOEXEC, 0);
        if (m_fd < 0)
            throw FileError(Shown(), std::string("cannot write: ") + std::strerror(errno));
        return;
    }
    if (m_target.kind == EOutputKind::InPlace) {
        m_fd = ::open(m_target.path.c_str(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0)
            throw FileError(Shown(), std::string("cannot write: ") + std::strerror(errno));
        // A file behind /dev/stdout and the like starts empty, as after ">".
        struct stat info {};
        // Only regular files are cut to zero length; devices and FIFOs have no length to cut.
        if (::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(m_fd, 0) != 0)
            throw FileError(Shown(), std::string("cannot write: ") + std::strerror(errno));
        return;
    }
    const std::filesystem::path final(m_target.final);
    std::random_device random;
    // Only a name that is already taken leads to another try; other errors end the loop at once.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempPath = TempPathFor(final, random);
        // Listed before it exists, so that an interruption cannot miss it.
        m_temps.Add(m_tempPath);
        // O_EXCL refuses an existing file or symbolic link, so nobody else's file is opened under
        // this name.
        m_fd = ::open(m_tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            const int error = errno;
            // The entry is dropped here because a throwing constructor runs no destructor. errno
            // is kept across the call for the test and the message below.
            m_temps.Forget(m_tempPath);
            errno = error;
            if (errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0) {
        const std::string folder = final.has_parent_path() ? final.parent_path().string() : ".";
        throw FileError(Shown(), "cannot create a file in " + folder + ": " + std::strerror(errno));
    }
}

COutputFile::~COutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (Renamed() && !m_bCommitted) {
        ::unlink(m_tempPath.c_str());
        m_temps.Forget(m_tempPath);
    }
}

bool COutputFile::Renamed() const
{
    return m_target.kind == EOutputKind::NewFile || m_target.kind == EOutputKind::ExistingFile;
}

bool COutputFile::Seekable() const
{
    return ::lseek(m_fd, 0, SEEK_CUR) >= 0;
}

bool COutputFile::Write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // write may take only part of the data, as pipes often do, so the loop goes on from where
        // it stopped.
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void COutputFile::StartWriteback()
{
#ifdef SYNC_FILE_RANGE_WRITE
    // A hint: Commit's fsync still makes sure.
    if (Renamed())
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void COutputFile::Commit()
{
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file. Streams skip the sync.
    const bool synced = !Renamed() || ::fsync(m_fd) == 0;
    // Kept now because close may overwrite it; the message uses this value if fsync failed and the
    // current errno if close did.
    const int error = errno;
    const bool closed = ::close(m_fd) == 0;
    // Cleared even when close failed, so the destructor cannot close a number that another thread
    // may have been given since.
    m_fd = -1;
    if (!synced || !closed)
        throw FileError(Shown(), std::string("cannot write: ") + std::strerror(synced ? errno : error));
    if (!Renamed()) {
        m_bCommitted = true;
        return;
    }
    // On failure m_bCommitted stays false, and the destructor still removes the temporary file.
    if (const int failed = m_temps.Commit(m_tempPath, m_target.final))
        throw FileError(Shown(), std::string("cannot rename into place: ") + std::strerror(failed));
    m_bCommitted = true;
}
