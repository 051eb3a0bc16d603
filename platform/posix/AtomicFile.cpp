/*
 * Replaces a file by writing a temporary beside it, flushing that and renaming it over the target.
 * A rename within one folder swaps the files in one step, so the data must be on disk before it.
 * The writer and the clean-up share one prefix function, and the clean-up reads the process number
 * back out of the name, so the name format must change in both together.
 */
#include "platform/posix/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <random>

namespace {

class CFileDescriptor {
public:
    explicit CFileDescriptor(int fd) : m_fd(fd) {}
    ~CFileDescriptor()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    CFileDescriptor(const CFileDescriptor&) = delete;
    CFileDescriptor& operator=(const CFileDescriptor&) = delete;
    int Get() const { return m_fd; }
    bool Close()
    {
        const int fd = m_fd;
        // Cleared before close, so that the destructor cannot close the same number again when
        // another file may already use it.
        m_fd = -1;
        return close(fd) == 0;
    }

private:
    int m_fd;
};

bool WriteAll(int fd, const std::string& bytes)
{
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop goes on from done. An interrupted call is
    // repeated, while a result of 0 counts as failure, which keeps the loop from spinning.
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

std::string ResolvedTarget(const std::string& path)
{
    char resolved[PATH_MAX];
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it. A link that realpath cannot
    // resolve falls through to path unchanged.
    if (lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
        realpath(path.c_str(), resolved) != nullptr)
        return resolved;
    return path;
}

namespace {

const char kTemporaryMark[] = ".tmp-";
// NAME_MAX, and the most a temporary name adds: the mark, a process number
// and a 32-bit number with the dash between them.
constexpr size_t kNameMax = 255;
// 5 + 10 + 1 + 10 = 26, so a name is cut to 229 bytes and the longest temporary name has 255.
constexpr size_t kTemporaryExtra = sizeof kTemporaryMark - 1 + 10 + 1 + 10;

// NAME.tmp- for a file called NAME, its name cut to leave room for the rest.
std::string TemporaryPrefix(const std::string& name)
{
    return name.substr(0, std::min(name.size(), kNameMax - kTemporaryExtra)) + kTemporaryMark;
}

std::string BaseName(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

CFileRead ReadWholeFile(const std::string& path)
{
    CFileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0)
        return {errno == ENOENT ? EReadStatus::Missing : EReadStatus::Failed, {}};
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return {EReadStatus::Failed, {}};
        if (n == 0)
            return {EReadStatus::Read, std::move(bytes)};
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

bool ReplaceFileAtomically(const std::string& path, const std::string& bytes)
{
    const std::string target = ResolvedTarget(path);
    std::random_device entropy;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        const std::string folder = FolderOf(target);
        temporary = (folder == "/" ? "/" : folder + "/") + TemporaryPrefix(BaseName(target)) +
                    std::to_string(getpid()) + "-" +
                    std::to_string(entropy());
        // The umask applies to a new file, as it would to the file itself.
        fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // EEXIST means the name is taken, so another random number is tried, up to 16 times; any
        // other error ends the save at once.
        if (fd < 0 && errno != EEXIST)
            return false;
    }
    CFileDescriptor file(fd);
    if (file.Get() < 0)
        return false;

    struct stat existing {};
    bool ok = true;
    // An existing file passes its permission bits on (0640 stays 0640), since fchmod ignores the
    // umask. This comes before the rename, so the new file does not show up at target with other
    // permissions.
    if (stat(target.c_str(), &existing) == 0)
        ok = fchmod(file.Get(), existing.st_mode & 07777) == 0;
    ok = ok && WriteAll(file.Get(), bytes) && fsync(file.Get()) == 0;
    // Close stands first so that it runs even after a failure; its own error counts too, as some
    // write errors are reported that late.
    ok = file.Close() && ok;
    if (!ok || rename(temporary.c_str(), target.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    CFileDescriptor folder(open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.Get() >= 0)
        fsync(folder.Get());
    return true;
}

void RemoveStaleTemporaries(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string prefix = TemporaryPrefix(BaseName(path));
    DIR* entries = opendir(folder.c_str());
    if (entries == nullptr)
        return;
    while (const dirent* entry = readdir(entries)) {
        const std::string name = entry->d_name;
        if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        // NAME.tmp-PID-NUMBER, as written above.
        const std::string rest = name.substr(prefix.size());
        const size_t dash = rest.find('-');
        if (dash == 0 || dash == std::string::npos ||
            rest.find_first_not_of("0123456789-") != std::string::npos)
            continue;
        // For a rest of 4321-987 strtol stops at the dash and gives 4321.
        const long pid = std::strtol(rest.c_str(), nullptr, 10);
        // Signal 0 delivers nothing and just tests for the process. ESRCH means it is gone; with
        // EPERM it runs under another user, so its file stays.
        if (pid <= 0 || (kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH))
            unlinkat(dirfd(entries), name.c_str(), 0);
    }
    closedir(entries);
}
