/*
 * Reads an audio file through the data-provider library and hands it out as doubles. Open fixes
 * the rate and channel count, asks the library for 16-bit PCM in that format and receives the
 * length in frames. Read then splits a request at the end of the file, and ReadBlock decodes each
 * piece into a scratch buffer, scales it and moves the position on. An open file with a length
 * above 0 keeps its position below that length.
 */
#include "clicks/FileReader.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// KSDATAFORMAT_SUBTYPE_PCM, 00000001-0000-0010-8000-00aa00389b71.
constexpr uint8_t kSubtypePcm[16] = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                     0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

QvWaveFormat WantedFormat(uint32_t rate, int32_t channels)
{
    // Two bytes per sample throughout: one channel at 44100 gives a block of 2 bytes and 88200
    // bytes per second.
    QvWaveFormat format{};
    format.wFormatTag = 0xFFFE;
    format.nChannels = static_cast<uint16_t>(channels);
    format.nSamplesPerSec = rate;
    format.nAvgBytesPerSec = static_cast<uint32_t>(channels) * 2 * rate;
    format.nBlockAlign = static_cast<uint16_t>(channels * 2);
    format.wBitsPerSample = 16;
    // The bytes that follow the 18-byte WAVEFORMATEX part of the 40-byte record.
    format.cbSize = 22;
    format.wValidBitsPerSample = 0;
    format.dwChannelMask = ChannelMaskFor(channels);
    std::memcpy(format.SubFormat, kSubtypePcm, sizeof kSubtypePcm);
    return format;
}

// Maps -32768 to -1.0 and 32767 to just under 1.0.
constexpr double kSampleScale = 1.0 / 32768.0;

}  // namespace

uint32_t ChannelMaskFor(int32_t channels)
{
    // Each mask listed has as many bits set as there are channels, for example 0x33 has four;
    // other counts get 0.
    switch (channels) {
    case 1: return 0x4;
    case 2: return 0x3;
    case 3: return 0xB;
    case 4: return 0x33;
    case 5: return 0x3B;
    case 6: return 0x3F;
    case 7: return 0x63B;
    case 8: return 0x63F;
    default: return 0;
    }
}

CFileReader::~CFileReader()
{
    if (m_hFile != nullptr)
        Close();
}

void CFileReader::SetClosed()
{
    m_hFile = nullptr;
    m_nPosition = -1;
    m_nLength = 0;
}

int32_t CFileReader::Open(const CadenzChar* fileName, uint32_t rate, int32_t channels)
{
    if (m_hFile != nullptr)
        Close();
    m_nOutRate = rate;
    m_nOutChannels = channels;
    // A rate of 0 would divide by zero below, and no channels would leave
    // nothing to read into.
    if (rate == 0 || channels < 1) {
        SetClosed();
        return 0;
    }
    const QvWaveFormat format = WantedFormat(rate, channels);
    m_hFile = QvOpenFile(fileName, &format, &m_nLength, 0);
    if (m_hFile == nullptr) {
        SetClosed();
        return 0;
    }
    // Whole-number division: at 44100, 440999 frames give 9 and pass, while 441000 give 10 and are
    // refused.
    if (m_nLength / rate >= kMaxClickSeconds) {
        QvCloseFile(m_hFile);
        SetClosed();
        return 0;
    }
    m_nPosition = 0;
    return 1;
}

int32_t CFileReader::Close()
{
    if (m_hFile == nullptr)
        return 1;
    const int32_t result = QvCloseFile(m_hFile);
    // Clearing the handle keeps the destructor from closing the file a second time.
    SetClosed();
    return result;
}

int32_t CFileReader::Read(int32_t count, double* left, double* right)
{
    // A length of 0 must not reach the loop: each block would be 0 frames, and ReadBlock would
    // take a remainder by zero.
    if (m_hFile == nullptr || m_nLength == 0) {
        if (count > 0) {
            std::fill(left, left + count, 0.0);
            if (right != nullptr)
                std::fill(right, right + count, 0.0);
        }
        return 0;
    }
    uint32_t wanted = count > 0 ? static_cast<uint32_t>(count) : 0;
    while (wanted > 0) {
        // With length 100, position 90 and 30 wanted, this reads 10 frames, then 20 from the
        // start, and leaves the position at 20.
        const uint32_t n = std::min(m_nLength - static_cast<uint32_t>(m_nPosition), wanted);
        ReadBlock(n, left, right);
        left += n;
        if (right != nullptr)
            right += n;
        wanted -= n;
    }
    return 1;
}

void CFileReader::ReadBlock(uint32_t frames, double* left, double* right)
{
    // Worked out in 64 bits so that the check sees the true size before it is narrowed to 32.
    const uint64_t needed = static_cast<uint64_t>(m_nOutChannels) * 2 * frames;
    if (needed > UINT32_MAX)
        throw std::bad_alloc();
    if (m_pBuffer == nullptr || m_nBufferBytes < needed) {
        // The old scratch is freed first, so the two are not held together; if the allocation
        // throws, the null pointer forces a new one next time.
        m_pBuffer.reset();
        m_pBuffer = std::make_unique_for_overwrite<int16_t[]>(needed / 2);
        m_nBufferBytes = static_cast<uint32_t>(needed);
    }
    const auto bytes = static_cast<uint32_t>(needed);
    // A block that cannot be decoded becomes silence, and the position still moves past it.
    if (QvGetFileData(m_hFile, static_cast<uint32_t>(m_nPosition), frames, m_pBuffer.get(), bytes) == 0)
        std::memset(m_pBuffer.get(), 0, bytes);

    if (m_nOutChannels == 1) {
        for (uint32_t i = 0; i < frames; ++i)
            left[i] = m_pBuffer[i] * kSampleScale;
    } else {
        // Channels 0 and 1 of each frame, whatever the frame's width.
        const auto step = static_cast<uint32_t>(m_nOutChannels);
        for (uint32_t i = 0; i < frames; ++i) {
            left[i] = m_pBuffer[step * i] * kSampleScale;
            if (right != nullptr)
                right[i] = m_pBuffer[step * i + 1] * kSampleScale;
        }
    }
    m_nPosition = static_cast<int32_t>((static_cast<uint32_t>(m_nPosition) + frames) % m_nLength);
}
