/*
 * Keeps an output away from its final name until it is complete. The constructor opens a randomly
 * named file beside the target, Write fills it through the raw descriptor, and Commit syncs,
 * closes and renames it. Until the rename has succeeded, the destructor removes the temporary
 * file, so an exception on the way leaves no partial output.
 */
#include "tools/cadenz/AtomicOutput.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>

#include "tools/cadenz/ToolError.h"

namespace {

std::string TempPathFor(const std::filesystem::path& final, std::random_device& random)
{
    char suffix[16];
    // The suffix takes 14 characters and the terminator, 15 of the 16 bytes.
    std::snprintf(suffix, sizeof suffix, ".%08x.part", static_cast<unsigned>(random()));
    const std::string name = "." + final.filename().string() + suffix;
    // Sharing the target's folder keeps both names on one file system, which rename needs.
    return (final.parent_path() / name).string();
}

}  // namespace

CAtomicOutput::CAtomicOutput(std::string finalPath) : m_finalPath(std::move(finalPath))
{
    const std::filesystem::path final(m_finalPath);
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
        m_tempPath = TempPathFor(final, random);
        // O_EXCL refuses a name that is taken, and the loop then draws another, up to 100 times; a
        // different error ends it at once.
        m_fd = ::open(m_tempPath.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST)
            break;
    }
    if (m_fd < 0) {
        const std::string folder = final.has_parent_path() ? final.parent_path().string() : ".";
        throw FileError(m_finalPath,
                        "cannot create a file in " + folder + ": " + std::strerror(errno));
    }
}

CAtomicOutput::~CAtomicOutput()
{
    if (m_fd >= 0)
        ::close(m_fd);
    if (!m_bCommitted)
        ::unlink(m_tempPath.c_str());
}

bool CAtomicOutput::Write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(m_fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // The system may take only part of the data, so the loop goes on from the first unwritten
        // byte.
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void CAtomicOutput::Commit()
{
    if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
        m_fd = -1;
        throw FileError(m_finalPath, std::string("cannot write: ") + std::strerror(errno));
    }
    m_fd = -1;
    if (::rename(m_tempPath.c_str(), m_finalPath.c_str()) != 0)
        throw FileError(m_finalPath, std::string("cannot rename into place: ") +
                                         std::strerror(errno));
    // Set last, so that a failed rename still leaves the temporary file to the destructor.
    m_bCommitted = true;
}
