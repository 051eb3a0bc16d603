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

std::string PipePeek(int fd, std::size_t count)
{
    int copy[2];
    if (::pipe2(copy, O_CLOEXEC | O_NONBLOCK) != 0)
        return {};
    std::string head(count, '\0');
    ssize_t got = 0;
    // tee() copies what waits in the pipe without taking it; a writer that
    // has sent fewer bytes than asked for so far is waited for.
    for (int attempt = 0; attempt < kPeekAttempts; ++attempt) {
        const ssize_t copied = ::tee(fd, copy[1], count, 0);
        if (copied <= 0)
            break;
        got = ::read(copy[0], head.data(), count);
        if (got >= static_cast<ssize_t>(count))
            break;
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, kPeekWaitMs);
    }
    ::close(copy[0]);
    ::close(copy[1]);
    return got == static_cast<ssize_t>(count) ? head : std::string();
}

std::string PipeMark(int fd)
{
    return PipePeek(fd, sizeof kFlacMark);
}

sf_count_t Rf64StreamLength(const std::string& head)
{
    // "RF64", a size, "WAVE", then "ds64" with its size and the 64-bit RIFF size.
    constexpr std::size_t kRiffSizeAt = 20;
    if (head.size() < kRiffSizeAt + 8 || head.compare(0, 4, "RF64") != 0 ||
        head.compare(12, 4, "ds64") != 0)
        return -1;
    uint64_t size = 0;
    for (int i = 7; i >= 0; --i)
        size = (size << 8) | static_cast<unsigned char>(head[kRiffSizeAt + static_cast<std::size_t>(i)]);
    // The eight bytes before the RIFF size's count; an unknown size is no length.
    if (size == 0 || size >= (uint64_t{1} << 62))
        return -1;
    return static_cast<sf_count_t>(size + 8);
}

bool PipeStartsWithFlac(int fd)
{
    return PipeMark(fd) == std::string(kFlacMark, sizeof kFlacMark);
}

CPipeSource::CPipeSource(int fd, sf_count_t length)
    : m_fd(fd), m_nLength(length > 0 ? length : kUnknownLength)
{
}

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

sf_count_t CPipeSource::Length(void* self)
{
    return static_cast<CPipeSource*>(self)->m_nLength;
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
    // At the stream's declared end, reached by a seek and not by reading.
    if (m_nPosition > m_nConsumed)
        return 0;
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
        m_nConsumed += got;
    }
    return done;
}

sf_count_t CPipeSource::SeekTo(sf_count_t target)
{
    const auto keptEnd = m_nKeptStart + static_cast<sf_count_t>(m_kept.size());
    // A look at the declared end (for chunks after the audio) finds
    // nothing there, and takes nothing from the pipe.
    if (m_nLength != kUnknownLength && target >= m_nLength) {
        m_nPosition = target;
        return target;
    }
    // Back over bytes that were not kept: the pipe is ahead of them.
    if (target < m_nKeptStart || ((!m_bKeeping || m_bPassedBound) && target < m_nConsumed))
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
