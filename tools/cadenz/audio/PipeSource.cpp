#include "tools/cadenz/audio/PipeSource.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr char kFlacMark[4] = {'f', 'L', 'a', 'C'};

// libsndfile asks for a length; a pipe has none, and any length past the
// end of the stream lets it read on to the end.
constexpr sf_count_t kUnknownLength = sf_count_t{1} << 62;

// How long a writer that has sent fewer bytes than the mark is waited for:
// 1000 waits of 10 ms, ten seconds in all, ample for any pipe's first write.
constexpr int kPeekAttempts = 1000;
constexpr int kPeekWaitMs = 10;

// libsndfile goes back once while it opens FLAC: to the start, after the
// 12 bytes it tells formats by. A megabyte covers that and any closer look
// another version might take; FLAC's metadata may run to gigabytes of
// padding, which must not be held.
constexpr std::size_t kKeepBound = std::size_t{1} << 20;

}  // namespace

bool PipeStartsWithFlac(int fd)
{
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    char head[sizeof kFlacMark] = {};
    ssize_t got = 0;
    // tee() copies what waits in the pipe without taking it; a writer that
    // has sent fewer bytes than the mark so far is waited for.
    for (int attempt = 0; attempt < kPeekAttempts; ++attempt) {
        const ssize_t copied = ::tee(fd, copy[1], sizeof head, 0);
        if (copied <= 0)
            break;
        got = ::read(copy[0], head, sizeof head);
        if (got >= static_cast<ssize_t>(sizeof head))
            break;
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, kPeekWaitMs);
    }
    ::close(copy[0]);
    ::close(copy[1]);
    return got == static_cast<ssize_t>(sizeof head) && std::memcmp(head, kFlacMark, sizeof head) == 0;
}

CPipeSource::CPipeSource(int fd) : m_fd(fd) {}

SNDFILE* CPipeSource::Open(SF_INFO& info)
{
    SF_VIRTUAL_IO io{&Length, &Seek, &Read, &Write, &Tell};
    SNDFILE* file = sf_open_virtual(&io, SFM_READ, &info, this);
    // What lies behind the reading position is never asked for again.
    m_bKeeping = false;
    m_kept.erase(0, static_cast<std::size_t>(m_nPosition - m_nKeptStart));
    m_kept.shrink_to_fit();
    m_nKeptStart = m_nPosition;
    return file;
}

sf_count_t CPipeSource::Length(void*)
{
    return kUnknownLength;
}

sf_count_t CPipeSource::Tell(void* self)
{
    return static_cast<CPipeSource*>(self)->m_nPosition;
}

sf_count_t CPipeSource::Write(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t CPipeSource::Read(void* data, sf_count_t count, void* self)
{
    return static_cast<CPipeSource*>(self)->ReadBytes(static_cast<char*>(data), count);
}

sf_count_t CPipeSource::Seek(sf_count_t offset, int whence, void* self)
{
    auto* source = static_cast<CPipeSource*>(self);
    if (whence == SEEK_CUR)
        offset += source->m_nPosition;
    else if (whence != SEEK_SET)
        return -1;
    return source->SeekTo(offset);
}

sf_count_t CPipeSource::ReadBytes(char* data, sf_count_t count)
{
    sf_count_t done = 0;
    const auto keptEnd = m_nKeptStart + static_cast<sf_count_t>(m_kept.size());
    if (m_nPosition < keptEnd) {
        const sf_count_t n = std::min(count, keptEnd - m_nPosition);
        std::memcpy(data, m_kept.data() + (m_nPosition - m_nKeptStart), static_cast<std::size_t>(n));
        done = n;
        m_nPosition += n;
    }
    while (done < count) {
        const ssize_t got = ::read(m_fd, data + done, static_cast<std::size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (m_bKeeping && !m_bPassedBound) {
            if (m_kept.size() + static_cast<std::size_t>(got) <= kKeepBound)
                m_kept.append(data + done, static_cast<std::size_t>(got));
            else
                m_bPassedBound = true;  // the kept bytes stay whole from their start
        }
        done += got;
        m_nPosition += got;
    }
    return done;
}

sf_count_t CPipeSource::SeekTo(sf_count_t target)
{
    const auto keptEnd = m_nKeptStart + static_cast<sf_count_t>(m_kept.size());
    // Back over bytes that were not kept: the pipe is ahead of them.
    if (target < m_nKeptStart || ((!m_bKeeping || m_bPassedBound) && target < m_nPosition))
        return -1;
    if (target <= keptEnd) {
        m_nPosition = target;
        return target;
    }
    // Forward past what was read: read on and drop it.
    char skipped[4096];
    while (m_nPosition < target) {
        const sf_count_t n = std::min<sf_count_t>(sizeof skipped, target - m_nPosition);
        if (ReadBytes(skipped, n) < n)
            return -1;
    }
    return m_nPosition;
}
