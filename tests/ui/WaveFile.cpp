/*
 * Builds a WAVE file of silence in memory and writes it out in one go, or writes a plain text file
 * the same way. The Put helpers append to one byte vector, low byte first whatever the host's byte
 * order, so the order of calls in WriteWaveFile is the layout of the header.
 */
#include "WaveFile.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
void Put16(std::vector<uint8_t>& bytes, uint32_t value)
{
    bytes.push_back(static_cast<uint8_t>(value));
    bytes.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& bytes, uint32_t value)
{
    Put16(bytes, value & 0xFFFF);
    Put16(bytes, value >> 16);
}
void PutTag(std::vector<uint8_t>& bytes, const char* tag)
{
    bytes.insert(bytes.end(), tag, tag + 4);
}
bool WriteBytes(const std::wstring& path, const void* data, size_t size)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(data, 1, size, file) == size;
    // The file is closed even after a short write, and the result of the close counts too, since
    // buffered bytes may fail only then.
    return std::fclose(file) == 0 && written;
}
}

bool WriteWaveFile(const std::wstring& path, uint16_t channels, uint32_t rate, uint32_t frames)
{
    const uint32_t blockAlign = channels * 2u;
    const uint32_t dataBytes = frames * blockAlign;
    std::vector<uint8_t> bytes;
    PutTag(bytes, "RIFF");
    // The RIFF size leaves out its own tag and size field, 8 bytes of the 44-byte header; one mono
    // frame gives 36 + 2 = 38.
    Put32(bytes, 36 + dataBytes);
    PutTag(bytes, "WAVE");
    PutTag(bytes, "fmt ");
    Put32(bytes, 16);
    Put16(bytes, 1);
    Put16(bytes, channels);
    Put32(bytes, rate);
    Put32(bytes, rate * blockAlign);
    Put16(bytes, blockAlign);
    Put16(bytes, 16);
    PutTag(bytes, "data");
    Put32(bytes, dataBytes);
    bytes.resize(bytes.size() + dataBytes, 0);
    return WriteBytes(path, bytes.data(), bytes.size());
}

bool WriteTextFile(const std::wstring& path, const char* text)
{
    return WriteBytes(path, text, std::strlen(text));
}
