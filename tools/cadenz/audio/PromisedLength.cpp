#include "tools/cadenz/audio/PromisedLength.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

int BytesPerSample(int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW: return 1;
    case SF_FORMAT_PCM_16: return 2;
    case SF_FORMAT_PCM_24: return 3;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT: return 4;
    case SF_FORMAT_DOUBLE: return 8;
    default: return 0;
    }
}

// Sizes that mean "until the stream ends": sox's, libsndfile's and the
// largest a 32-bit field holds.
bool MeansUnknown(unsigned long long size)
{
    return size == 0 || size == 0x7FFFF000ull || size == 0xFFFFFFFFull || size == 0x7FFFFFFFull;
}

}  // namespace

int64_t PromisedFrames(SNDFILE* file, int format, int channels, bool stream)
{
    const int major = format & SF_FORMAT_TYPEMASK;
    const int bytes = BytesPerSample(format & SF_FORMAT_SUBMASK) * channels;
    if (bytes == 0 || (major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX))
        return -1;
    std::string log(16384, '\0');
    sf_command(file, SFC_GET_LOG_INFO, log.data(), static_cast<int>(log.size()));
    // libsndfile writes "data : SIZE (should be ACTUAL)" when they differ;
    // a stream's actual size is not known when the header is read.
    const std::size_t at = log.find("\ndata : ");
    if (at == std::string::npos)
        return -1;
    const char* text = log.c_str() + at + 8;
    char* end = nullptr;
    const unsigned long long size = std::strtoull(text, &end, 10);
    if (end == text || (!stream && std::strncmp(end, " (should be", 11) != 0) || MeansUnknown(size))
        return -1;
    return static_cast<int64_t>(size / static_cast<unsigned long long>(bytes));
}
