/*
 * Turns a WAVE file into interleaved doubles, and those into 16-bit samples at another rate and
 * channel count. The constructor loads the file, walks its chunks and keeps the raw sample bytes;
 * it reports success only once the format fields agree with each other. Samples decodes those
 * bytes on request and relies on that agreement. ConvertedLength works out how many frames a new
 * rate needs, and ConvertToPcm16 then fills exactly that many.
 */
#include "WaveDecoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

uint32_t U32(const uint8_t* p)
{
    // Built from single bytes, so neither alignment nor the byte order of the machine matters. The
    // cast keeps a top byte of 0x80 or more from being shifted into the sign of an int.
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// A file that cannot be opened gives the same empty result as an empty one; the constructor's size
// check turns both away.
std::vector<uint8_t> ReadWholeFile(const wchar_t* fileName)
{
    std::vector<uint8_t> bytes;
    FILE* f = _wfopen(fileName, L"rb");
    if (f == nullptr)
        return bytes;
    uint8_t chunk[65536];
    size_t got;
    while ((got = fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    fclose(f);
    return bytes;
}

}  // namespace

CWaveDecoder::CWaveDecoder(const wchar_t* fileName)
{
    const std::vector<uint8_t> file = ReadWholeFile(fileName);
    if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 ||
        std::memcmp(file.data() + 8, "WAVE", 4) != 0)
        return;
    bool haveFormat = false;
    bool haveData = false;
    uint16_t blockAlign = 0;
    for (size_t at = 12; at + 8 <= file.size();) {
        const uint8_t* chunk = file.data() + at;
        const uint32_t size = U32(chunk + 4);
        const size_t body = at + 8;
        // A chunk may claim more bytes than the file still holds. With 1000 claimed and 300 left,
        // only 300 are used.
        const size_t inFile = std::min<size_t>(size, file.size() - body);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && inFile >= 16) {
            m_encoding = U16(chunk + 8);
            m_header.channels = U16(chunk + 10);
            m_header.rate = U32(chunk + 12);
            blockAlign = U16(chunk + 20);
            m_bits = U16(chunk + 22);
            // 0xFFFE marks the extensible format, whose real encoding sits 24 bytes into the chunk
            // body. If the chunk is too short for it, the tag stays 0xFFFE and the file is refused
            // below.
            if (m_encoding == 0xFFFE && inFile >= 40)
                m_encoding = U16(chunk + 8 + 24);  // first two bytes of the sub-format
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            m_data.assign(file.begin() + static_cast<std::ptrdiff_t>(body),
                          file.begin() + static_cast<std::ptrdiff_t>(body + inFile));
            haveData = true;
        }
        // Chunks start at even offsets, and the pad byte is not part of the size: a body of 5
        // bytes is stepped over as 6.
        at = body + size + (size & 1);
    }
    const bool pcm = m_encoding == 1 && (m_bits == 8 || m_bits == 16 || m_bits == 24 || m_bits == 32);
    const bool real = m_encoding == 3 && (m_bits == 32 || m_bits == 64);
    // The block size has to match the channels and bits, 4 for 16-bit stereo, because Samples
    // steps through the data by sample width up to frames * channels. The check also keeps the
    // division below from having a zero divisor.
    if (!haveFormat || !haveData || !(pcm || real) || m_header.channels == 0 ||
        m_header.rate == 0 || blockAlign != m_header.channels * (m_bits / 8))
        return;
    // An incomplete last frame is dropped: 10 bytes of 16-bit stereo make 2 frames.
    m_header.frames = m_data.size() / blockAlign;
    m_ok = true;
}

std::vector<double> CWaveDecoder::Samples() const
{
    const size_t count = static_cast<size_t>(m_header.frames) * m_header.channels;
    std::vector<double> out(count);
    const size_t width = m_bits / 8;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = m_data.data() + i * width;
        double v = 0.0;
        if (m_encoding == 3 && m_bits == 32) {
            float f;
            std::memcpy(&f, p, 4);
            v = f;
        } else if (m_encoding == 3) {
            std::memcpy(&v, p, 8);
        } else if (m_bits == 8) {
            // 8-bit samples are unsigned with silence at 128, so 0 becomes -1.0 and 255 becomes
            // 0.9921875.
            v = (p[0] - 128) / 128.0;
        } else if (m_bits == 16) {
            v = static_cast<int16_t>(U16(p)) / 32768.0;
        } else if (m_bits == 24) {
            // The three bytes go into the upper part of a 32-bit value, which puts their sign bit
            // in the right place and allows the 32-bit divisor: 00 00 40 becomes 0x40000000, or
            // 0.5.
            const int32_t s = static_cast<int32_t>(p[0] << 8 | p[1] << 16 | static_cast<uint32_t>(p[2]) << 24);
            v = s / 2147483648.0;
        } else {
            v = static_cast<int32_t>(U32(p)) / 2147483648.0;
        }
        out[i] = v;
    }
    return out;
}

uint32_t ConvertedLength(uint64_t frames, uint32_t inRate, uint32_t outRate)
{
    if (frames == 0 || inRate == 0)
        return 0;
    if (frames > UINT64_MAX / outRate)
        return UINT32_MAX;
    // Adding half the divisor rounds to nearest: 1001 frames from 8000 to 44100 Hz give (44144100
    // + 4000) / 8000 = 5518.
    const uint64_t length = (frames * outRate + inRate / 2) / inRate;
    return length > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(length);
}

std::vector<int16_t> ConvertToPcm16(const std::vector<double>& samples, uint32_t from,
                                    uint32_t to, uint32_t inRate, uint32_t outRate,
                                    uint32_t length)
{
    const size_t frames = samples.size() / from;
    std::vector<double> mixed(frames * to, 0.0);
    // How many inputs land on each output, the divisor for the means. Folding 6 channels to 4
    // gives 2, 2, 1, 1.
    std::vector<int> folded(to, 0);
    for (uint32_t c = 0; c < from; ++c)
        ++folded[c % to];
    for (size_t f = 0; f < frames; ++f) {
        if (to < from) {
            for (uint32_t c = 0; c < from; ++c)
                mixed[f * to + c % to] += samples[f * from + c];
            for (uint32_t c = 0; c < to; ++c)
                mixed[f * to + c] /= folded[c];
        } else {
            for (uint32_t c = 0; c < to; ++c)
                mixed[f * to + c] = samples[f * from + c % from];
        }
    }
    std::vector<int16_t> out(static_cast<size_t>(length) * to, 0);
    for (uint32_t i = 0; i < length && frames > 0; ++i) {
        // Computed afresh from i, so rounding errors do not add up. From 8000 to 16000 Hz, output
        // frame 3 lies at 1.5, halfway between input frames 1 and 2.
        const double pos = static_cast<double>(i) * inRate / outRate;
        const size_t k = static_cast<size_t>(pos);
        if (k >= frames)
            break;
        const double frac = pos - static_cast<double>(k);
        // The last input frame has no successor and is blended with itself.
        const size_t next = std::min(k + 1, frames - 1);
        for (uint32_t c = 0; c < to; ++c) {
            const double v = mixed[k * to + c] * (1.0 - frac) + mixed[next * to + c] * frac;
            const long s = std::lrint(v * 32768.0);
            // An input of 1.0 scales to 32768, one more than 16 bits can hold, and is clamped to
            // 32767.
            out[static_cast<size_t>(i) * to + c] = static_cast<int16_t>(std::clamp(s, -32768L, 32767L));
        }
    }
    return out;
}
