// The WAVE reading of the test stand-in for QvDataPr.dll: PCM (8, 16, 24,
// 32 bits) and IEEE float (32, 64 bits), plain or extensible, any rate and
// channel count.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WaveHeader {
    uint32_t rate = 0;
    uint32_t channels = 0;
    uint64_t frames = 0;
};

class CWaveDecoder {
public:
    // Reads the header; Ok() tells whether the file is a WAVE file we read.
    explicit CWaveDecoder(const wchar_t* fileName);
    bool Ok() const { return m_ok; }
    const WaveHeader& Header() const { return m_header; }
    // Every frame, interleaved, nominally within -1 to 1.
    std::vector<double> Samples() const;

private:
    bool m_ok = false;
    WaveHeader m_header;
    uint16_t m_encoding = 0;  // 1 PCM, 3 float
    uint16_t m_bits = 0;
    std::vector<uint8_t> m_data;
};

// Mixes to `to` channels (down: means of the inputs folding onto each
// output, c mod `to`; up: output c repeats input c mod `from`) and converts
// the rate by linear interpolation to exactly `length` frames.
std::vector<int16_t> ConvertToPcm16(const std::vector<double>& samples, uint32_t from,
                                    uint32_t to, uint32_t inRate, uint32_t outRate,
                                    uint32_t length);

// Output frames for `frames` input frames, rounded to nearest.
uint32_t ConvertedLength(uint64_t frames, uint32_t inRate, uint32_t outRate);
