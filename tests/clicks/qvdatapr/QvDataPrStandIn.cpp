// A stand-in for the host's QvDataPr.dll, for the tests only: it reads
// WAVE files and converts them to the 16-bit format asked for.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

// Gives the functions below C linkage, so that their names are not mangled. It is defined ahead of
// DataProvider.h to be in force while that header is read.
#define QV_API extern "C"
#include "clicks/DataProvider.h"

#include "WaveDecoder.h"

namespace {

// Converts the whole file once, in the constructor. The decoder is not needed afterwards, and each
// Get is a plain copy out of m_pcm.
class CStandInFile {
public:
    CStandInFile(const CWaveDecoder& decoder, uint32_t outRate, uint32_t outChannels)
        : m_channels(outChannels),
          m_length(ConvertedLength(decoder.Header().frames, decoder.Header().rate, outRate)),
          m_pcm(ConvertToPcm16(decoder.Samples(), decoder.Header().channels, outChannels,
                               decoder.Header().rate, outRate, m_length))
    {
    }
    uint32_t Length() const { return m_length; }

    // Copies what exists and fills the rest of the request with zeros, returning true only if
    // every requested frame was there. With a length of 3, asking for 5 mono frames from frame 2
    // into 10 bytes copies one frame, leaves four silent and returns false.
    bool Get(uint32_t first, uint32_t frames, int16_t* buffer, uint32_t bytes) const
    {
        // A buffer too small for the request limits the count to whole frames. m_channels is never
        // 0 here because QvOpenFile refuses such a format.
        const uint64_t count = std::min<uint64_t>(frames, bytes / (2ull * m_channels));
        std::memset(buffer, 0, count * 2 * m_channels);
        const uint64_t available = first < m_length ? m_length - first : 0;
        const uint64_t copied = std::min(count, available);
        if (copied > 0)
            std::memcpy(buffer, m_pcm.data() + static_cast<size_t>(first) * m_channels,
                        copied * 2 * m_channels);
        return copied == frames;
    }

private:
    uint32_t m_channels;
    // Has to stay declared before m_pcm: members are initialised in declaration order, and the
    // conversion takes this length.
    uint32_t m_length;
    std::vector<int16_t> m_pcm;
};

const wchar_t kFilter[] = L"Wave files (*.wav)|*.wav|All files (*.*)|*.*||";

}  // namespace

QV_API int32_t QV_CALL QvGetSupportedFileExtensions(CadenzChar* buffer, int32_t capacity)
{
    const size_t length = sizeof kFilter / sizeof kFilter[0];
    if (buffer == nullptr || capacity <= 0)
        return 0;
    // The capacity is in characters and the length includes the terminating null, so a buffer of
    // exactly that size is accepted.
    if (capacity < static_cast<int32_t>(length)) {
        buffer[0] = 0;
        return 0;
    }
    std::memcpy(buffer, kFilter, sizeof kFilter);
    return 1;
}

QV_API int32_t QV_CALL QvGetStreamInfo(const CadenzChar* fileName, QvFileInfo* info,
                                       int32_t /*reserved*/)
{
    if (fileName == nullptr || info == nullptr || info->cbSize < 12)
        return 0;
    const CWaveDecoder decoder(fileName);
    if (!decoder.Ok())
        return 0;
    const WaveHeader& h = decoder.Header();
    // Rounds down: 79999 frames at 8000 Hz give 9999 ms. The rate is not 0 once the decoder is Ok.
    const uint64_t ms = h.frames * 1000 / h.rate;
    info->nDurationMs = ms > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(ms);
    info->nChannels = h.channels;
    return 1;
}

// The caller owns the returned handle and gives it up through QvCloseFile. The length is written
// only on success.
QV_API QvHandle QV_CALL QvOpenFile(const CadenzChar* fileName, const QvWaveFormat* format,
                                   uint32_t* length, int32_t /*reserved*/)
{
    if (fileName == nullptr || format == nullptr || length == nullptr ||
        format->nChannels == 0 || format->nSamplesPerSec == 0 || format->wBitsPerSample != 16)
        return nullptr;
    const CWaveDecoder decoder(fileName);
    if (!decoder.Ok())
        return nullptr;
    try {
        auto* file = new CStandInFile(decoder, format->nSamplesPerSec, format->nChannels);
        *length = file->Length();
        return file;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

QV_API int32_t QV_CALL QvGetFileData(QvHandle file, uint32_t firstFrame, uint32_t frames,
                                     int16_t* buffer, uint32_t bufferBytes)
{
    if (file == nullptr || buffer == nullptr)
        return 0;
    return static_cast<const CStandInFile*>(file)->Get(firstFrame, frames, buffer, bufferBytes) ? 1 : 0;
}

QV_API int32_t QV_CALL QvCloseFile(QvHandle file)
{
    if (file == nullptr)
        return 0;
    // The cast restores the type QvOpenFile allocated, so the samples are freed with the object;
    // the handle is dead from here on.
    delete static_cast<CStandInFile*>(file);
    return 1;
}
