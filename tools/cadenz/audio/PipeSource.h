// A FLAC stream on a pipe. libsndfile reads FLAC only through a file it
// can seek in and fails on a pipe ("flac decoder lost sync"); its virtual
// I/O over the pipe serves it, since the FLAC reader goes back only to the
// start of the stream while the file is opened and reads straight on after.
#pragma once

#include <sndfile.h>

#include <cstdint>
#include <string>

// Whether the pipe's first bytes are FLAC's mark, without taking them
// from the pipe. False for anything that is not a pipe.
bool PipeStartsWithFlac(int fd);

class CPipeSource {
public:
    explicit CPipeSource(int fd);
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
    // While the file is being opened, what is read is kept for going back,
    // up to kKeepBound bytes; past that (metadata padding, pictures) the
    // bytes pass through, and going back fails instead of holding them all.
    bool m_bKeeping = true;
    bool m_bPassedBound = false;
    std::string m_kept;
    sf_count_t m_nPosition = 0;
    sf_count_t m_nKeptStart = 0;  // stream offset of m_kept's first byte
};
