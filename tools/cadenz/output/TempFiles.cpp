/*
 * Keeps the set of temporary paths still to be removed, and gives finished files their final
 * names. One mutex covers the set and the renames, so RemoveAllAndHold finds a file either under
 * its temporary name or already in place. A path enters through Add and leaves through Commit or
 * Forget; a file without a name goes through Link.
 */
#include "tools/cadenz/output/TempFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <random>

void CTempFiles::Add(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_paths.insert(path);
}

void CTempFiles::Forget(const std::string& path)
{
    std::lock_guard lock(m_mutex);
    m_paths.erase(path);
}

std::string TemporaryNameBeside(const std::string& final, std::random_device& random)
{
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    const std::filesystem::path path(final);
    // NAME_MAX on every Linux file system the tool writes to.
    constexpr std::size_t kNameMax = 255;
    std::string name = "." + path.filename().string() + suffix;
    // The suffix is 14 bytes, so a 240-byte name makes 1 + 240 + 14 = 255 and fits; one byte more
    // takes the short name.
    if (name.size() > kNameMax)
        name = std::string(".cadenz") + suffix;
    return (path.parent_path() / name).string();
}

namespace {

// rename() that never replaces: renameat2 where the file system has it,
// else a hard link, which fails on an existing name too.
int RenameNoReplace(const std::string& temp, const std::string& final)
{
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    // These two mean that the flag or the call is not supported; another error, such as EEXIST, is
    // the result.
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(temp.c_str(), final.c_str()) != 0)
        return errno;
    ::unlink(temp.c_str());
    return 0;
}

std::string ProcPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

}  // namespace

int CTempFiles::Commit(const std::string& temp, const std::string& final, bool replace)
{
    std::lock_guard lock(m_mutex);
    if (const int failed = replace ? (std::rename(temp.c_str(), final.c_str()) == 0 ? 0 : errno)
                                   : RenameNoReplace(temp, final))
        return failed;
    // After a failed rename the path stays listed, so it can still be removed.
    m_paths.erase(temp);
    return 0;
}

int CTempFiles::Link(int fd, const std::string& final, bool replace)
{
    std::lock_guard lock(m_mutex);
    if (!replace) {
        // linkat never replaces: a file that appeared meanwhile stays.
        return ::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, final.c_str(),
                        AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    }
    // linkat cannot replace, so the file gets a temporary name first and is then renamed over
    // `final`.
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string temp = TemporaryNameBeside(final, random);
        if (::linkat(AT_FDCWD, ProcPath(fd).c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return errno;
        }
        if (std::rename(temp.c_str(), final.c_str()) == 0)
            return 0;
        const int error = errno;
        ::unlink(temp.c_str());
        return error;
    }
    return EEXIST;
}

void CTempFiles::RemoveAllAndHold()
{
    // Locked by hand, with no unlock: a later Commit or Link blocks here.
    m_mutex.lock();
    for (const std::string& path : m_paths)
        ::unlink(path.c_str());
    m_paths.clear();
}
