#include "tools/cadenz/output/ReplacedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace {

// Smaller files (a beat list, a plot) cost the rename little; they are
// not opened at all, so that a run holds no more descriptors than before
// but for its audio.
constexpr off_t kWorthDropping = off_t{1} << 20;

void DropCachedPages(const std::string& path)
{
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0 || !S_ISREG(named.st_mode) || named.st_size < kWorthDropping)
        return;
    // Nonblocking and not through a link: whatever took the file's place
    // since it was looked at is left alone unless it is a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    struct stat info {};
    // Clean pages go, dirty ones are written first: the data stay as they are.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    ::close(fd);
}

}  // namespace

CReplacedFile::CReplacedFile(const std::string& path)
{
    try {
        m_thread = std::thread(DropCachedPages, path);
    } catch (const std::system_error&) {
        // No thread to spare: the rename frees the pages instead.
    }
}

CReplacedFile::~CReplacedFile()
{
    Wait();
}

void CReplacedFile::Wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
