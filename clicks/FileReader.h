// One open file of the data-provider library, delivered as 64-bit samples
// in the sample rate and channel count of the caller's choosing.
#pragma once

#include <cstdint>
#include <memory>

#include "cadenz/cadenz.h"
#include "clicks/DataProvider.h"

// A click file must last less than this many seconds at the stream's rate.
inline constexpr uint32_t kMaxClickSeconds = 10;

class CFileReader {
public:
    CFileReader() = default;
    virtual ~CFileReader();
    CFileReader(const CFileReader&) = delete;
    CFileReader& operator=(const CFileReader&) = delete;

    // 1 when the file opened and lasts less than kMaxClickSeconds at `rate`.
    int32_t Open(const CadenzChar* fileName, uint32_t rate, int32_t channels);
    // The library's result, or 1 when nothing was open.
    int32_t Close();
    uint32_t GetLength() const { return m_nLength; }
    // Fills `count` samples of `left` (and of `right` when given), going
    // round to the start of the file at its end. 0, with the outputs
    // zero-filled, when no file is open or it is empty.
    int32_t Read(int32_t count, double* left, double* right);

    bool IsOpen() const { return m_hFile != nullptr; }
    // The next frame to read; -1 while closed.
    int32_t Position() const { return m_nPosition; }
    // The scratch of the last block read and its size in bytes.
    const int16_t* Scratch() const { return m_pBuffer.get(); }
    uint32_t ScratchBytes() const { return m_nBufferBytes; }
    // The output format of the last Open.
    uint32_t OutRate() const { return m_nOutRate; }
    int32_t OutChannels() const { return m_nOutChannels; }

private:
    QvHandle m_hFile = nullptr;
    uint32_t m_nLength = 0;
    int32_t m_nPosition = -1;
    std::unique_ptr<int16_t[]> m_pBuffer;
    uint32_t m_nBufferBytes = 0;
    uint32_t m_nOutRate = 0;
    int32_t m_nOutChannels = 0;

    void ReadBlock(uint32_t frames, double* left, double* right);
    void SetClosed();
};

// The channel mask of the wanted output format for a channel count.
uint32_t ChannelMaskFor(int32_t channels);
