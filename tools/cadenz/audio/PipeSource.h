// A FLAC or RF64 stream on a pipe. libsndfile reads FLAC only through a file it
// can seek in and fails on a pipe ("flac decoder lost sync"); its virtual
// I/O over the pipe serves it, since the FLAC reader goes back only to the
// start of the stream while the file is opened and reads straight on after.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <cstddef>
#include <string>

// Whether the pipe's first bytes are FLAC's mark, without taking them
// from the pipe. False for anything that is not a pipe.
bool PipeStartsWithFlac(int fd);
// The pipe's first four bytes (the mark that names most formats), without
// taking them from the pipe; empty for anything that is not a pipe or a
// stream shorter than that.
std::string PipeMark(int fd);
// The same for the first `count` bytes.
std::string PipePeek(int fd, std::size_t count);
// The length an RF64 stream's header declares, from its first 28 bytes;
// -1 when it declares none.
sf_count_t Rf64StreamLength(const std::string& head);

class CPipeSource {
public:
    // `length`: what the stream's header declares, else 0 (unknown).
    explicit CPipeSource(int fd, sf_count_t length = 0);
    CPipeSource(const CPipeSource&) = delete;
    CPipeSource& operator=(const CPipeSource&) = delete;

    // Opens libsndfile on the stream; null when it cannot.
    SNDFILE* Open(SF_INFO& info);

private:
    static sf_count_t Length(void* self);
    static sf_count_t Seek(sf_count_t offset, int whence, void* self);
    static sf_count_t Read(void* data, sf_count_t count, void* self);
    static sf_count_t Write(const void* data, sf_count_t count, void* self);
    static sf_count_t Tell(void* self);

    sf_count_t ReadBytes(char* data, sf_count_t count);
    sf_count_t SeekTo(sf_count_t target);

    int m_fd;
    sf_count_t m_nLength;
    sf_count_t m_nConsumed = 0;  // bytes taken from the pipe
    // While the file is being opened, what is read is kept for going back,
    // up to kKeepBound bytes; past that (metadata padding, pictures) the
    // bytes pass through, and going back fails instead of holding them all.
    bool m_bKeeping = true;
    bool m_bPassedBound = false;
    std::string m_kept;
    sf_count_t m_nPosition = 0;
    sf_count_t m_nKeptStart = 0;  // stream offset of m_kept's first byte
};
