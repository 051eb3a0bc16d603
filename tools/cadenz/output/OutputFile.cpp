/*
 * Carries one output from opening to its final name. The constructor picks one of three routes: a
 * copy of an open descriptor, a device or FIFO opened in place, or a new file in the target's
 * folder; from then on all writing goes through m_fd. For a stream, Finish closes it and the work
 * is done; for a file, Finish only flushes and Publish gives the name. The destructor clears up
 * whatever was not committed.
 */
#include "tools/cadenz/output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "tools/cadenz/cli/ToolError.h"

namespace {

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
            // The limit is tested before each digit is added, so the number stays at or below
            // 1000009 and cannot overflow an int. Anything but digits, as in /dev/fd/3x, names no
            // descriptor.
            if (path[i] < '0' || path[i] > '9' || fd > 100000)
                return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd;
    }
    return -1;
}

}  // namespace

COutputFile::COutputFile(const OutputTarget& target, CTempFiles& temps, bool spareCore)
    : m_target(target), m_temps(temps)
{
    // Tidied so that a spelling such as /dev//stdout is recognised too.
    const std::string normal = std::filesystem::path(m_target.path).lexically_normal().string();
    const int named = m_target.kind == EOutputKind::StandardOutput ? STDOUT_FILENO
                      : m_target.kind == EOutputKind::InPlace      ? DescriptorNamedBy(normal)
                                                                   : -1;
    if (named >= 0) {
        // A copy, so that closing this output leaves the process's own descriptor open.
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
        if (::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(m_fd, 0) != 0)
            throw FileError(Shown(), std::string("cannot write: ") + std::strerror(errno));
        return;
    }
    const std::filesystem::path final(m_target.final);
    const std::string folder = final.has_parent_path() ? final.parent_path().string() : ".";
    // The errno it leaves decides what follows: only a lack of support leads to OpenNamed, while a
    // missing or forbidden folder goes straight to the error below.
    m_fd = OpenUnnamed(folder);
    // A file system without unnamed files: a named temporary file instead.
    if (m_fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
        OpenNamed();
    if (m_fd < 0)
        throw FileError(Shown(), "cannot create a file in " + folder + ": " + std::strerror(errno));
    if (m_target.kind == EOutputKind::ExistingFile && spareCore)
        m_replaced.emplace(m_target.final);
}

int COutputFile::OpenUnnamed(const std::string& folder)
{
#ifdef O_TMPFILE
    // The umask applies, as to any new file.
    return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
#else
    (void)folder;
    // Makes the constructor fall back to a named file.
    errno = EOPNOTSUPP;
    return -1;
#endif
}

void COutputFile::OpenNamed()
{
    const std::filesystem::path final(m_target.final);
    std::random_device random;
    // Only a name already taken is worth another try; any other error ends the loop at once.
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempPath = TemporaryNameBeside(final.string(), random);
        // Listed before it exists, so that an interruption cannot miss it.
        m_temps.Add(m_tempPath);
        // O_EXCL refuses a name that exists, so another file is never opened or overwritten here.
        m_fd = ::open(m_tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0) {
            // Kept because Forget may change errno, which the test below and the constructor's
            // message rely on.
            const int error = errno;
            m_temps.Forget(m_tempPath);
            errno = error;
            if (errno != EEXIST)
                break;
        }
    }
    if (m_fd < 0)
        m_tempPath.clear();
}

COutputFile::~COutputFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // Only a named file needs removing; one without a name vanishes when its descriptor is closed.
    if (Renamed() && !m_bCommitted && !m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
        m_temps.Forget(m_tempPath);
    }
}

bool COutputFile::Renamed() const
{
    return m_target.kind == EOutputKind::NewFile || m_target.kind == EOutputKind::ExistingFile;
}

bool COutputFile::Replaces() const
{
    return m_target.kind == EOutputKind::ExistingFile || m_target.mayReplace;
}

void COutputFile::Fail(const std::string& what, int error) const
{
    throw FileError(Shown(), what + std::strerror(error));
}

// Asks for the current position without moving it; a pipe or FIFO answers with an error.
bool COutputFile::Seekable() const
{
    return ::lseek(m_fd, 0, SEEK_CUR) >= 0;
}

bool COutputFile::Write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A write may take only part: if 4096 of 10000 bytes go out, the next round sends the
        // other 5904.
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
    Finish();
    Publish();
}

void COutputFile::Finish()
{
    // Commit calls this and Publish calls it again, so the second call must do nothing.
    if (m_bFinished)
        return;
    m_bFinished = true;
    if (Renamed()) {
        // The descriptor stays open: a file without a name is reached through it.
        if (::fsync(m_fd) != 0)
            Fail("cannot write: ", errno);
        return;
    }
    const bool closed = ::close(m_fd) == 0;
    // Saved before anything else can change it.
    const int error = errno;
    // Cleared even when close failed: the number may already belong to another file, and the
    // destructor must not close it again.
    m_fd = -1;
    if (!closed)
        Fail("cannot write: ", error);
    // A stream has no name to be given, so Publish returns early on this.
    m_bCommitted = true;
}

void COutputFile::Publish()
{
    Finish();
    if (m_bCommitted)
        return;
    if (m_replaced)
        m_replaced->Wait();
    // A file without a name is linked through its descriptor, which is why Finish left it open; a
    // named one goes by its path. Either call returns 0 or an error number.
    const int failed = m_tempPath.empty()
                           ? m_temps.Link(m_fd, m_target.final, Replaces())
                           : m_temps.Commit(m_tempPath, m_target.final, Replaces());
    if (failed == EEXIST)
        throw FileError(Shown(), "appeared while the output was being written; it is left as it "
                                 "was (-f replaces it)");
    if (failed != 0)
        Fail("cannot put the file in place: ", failed);
    // Set as soon as the file has its name, so that the destructor no longer tries to remove the
    // temporary one.
    m_bCommitted = true;
    const bool closed = ::close(m_fd) == 0;
    m_fd = -1;
    if (!closed)
        Fail("cannot write: ", errno);
}
