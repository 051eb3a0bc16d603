/*
 * Picks the folder for temporary data and opens a read-write file there that keeps no name.
 */
#include "tools/cadenz/audio/TempFolder.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

std::string TemporaryFolder(const std::string& chosen)
{
    if (!chosen.empty())
        return chosen;
    const char* fromEnvironment = std::getenv("TMPDIR");
    return fromEnvironment != nullptr && *fromEnvironment != 0 ? fromEnvironment : "/tmp";
}

std::FILE* OpenUnnamedTemporary(const std::string& folder)
{
    int fd = -1;
#ifdef O_TMPFILE
    fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // These errors are taken to mean O_TMPFILE is not supported, so the named file below is tried;
    // others are final.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
        return nullptr;
#endif
    if (fd < 0) {
        std::string pattern = folder + "/.cadenz-XXXXXX";
        std::vector<char> path(pattern.begin(), pattern.end());
        path.push_back(0);
        fd = ::mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        ::unlink(path.data());
    }
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        // close may overwrite the errno that the caller is promised.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return file;
}
