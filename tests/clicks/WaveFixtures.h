// Small audio files made by the tests: WAVE writing, a temporary folder,
// and file names as the module's UTF-16 text.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "cadenz/cadenz.h"

#ifdef _WIN32
#include <process.h>
#define CADENZ_TEST_PID _getpid()
#else
#include <unistd.h>
#define CADENZ_TEST_PID getpid()
#endif

namespace cadenz::test {

using CadenzString = std::basic_string<CadenzChar>;

inline CadenzString ToCadenz(const std::filesystem::path& path)
{
#ifdef _WIN32
    return path.wstring();
#else
    return path.u16string();
#endif
}

// Paths are built from wide text on Windows: the narrow conversions of the
// static run time there need locale support it does not link.
inline std::filesystem::path PathOf(const std::string& ascii)
{
#ifdef _WIN32
    return std::filesystem::path(std::wstring(ascii.begin(), ascii.end()));
#else
    return std::filesystem::path(ascii);
#endif
}

inline std::string AsciiOf(const std::filesystem::path& path)
{
    const auto& native = path.native();
    return std::string(native.begin(), native.end());
}

// File access through the C run time: the static C++ streams of the
// Windows build do not survive its run time's locale handling.
inline std::FILE* OpenFile(const std::filesystem::path& path, bool write)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), write ? L"wb" : L"rb");
#else
    return std::fopen(path.c_str(), write ? "wb" : "rb");
#endif
}

inline void WriteBytes(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::FILE* f = OpenFile(path, true);
    if (f == nullptr)
        return;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    WriteBytes(path, text.data(), text.size());
}

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& path)
{
    std::vector<uint8_t> bytes;
    std::FILE* f = OpenFile(path, false);
    if (f == nullptr)
        return bytes;
    uint8_t chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

enum class WaveEncoding { Pcm16, Float32 };

// Interleaved samples within -1 to 1; Pcm16 stores round(x * 32767).
inline void WriteWave(const std::filesystem::path& path, uint32_t rate, uint16_t channels,
                      const std::vector<double>& interleaved,
                      WaveEncoding encoding = WaveEncoding::Pcm16)
{
    const uint16_t bits = encoding == WaveEncoding::Pcm16 ? 16 : 32;
    const uint16_t tag = encoding == WaveEncoding::Pcm16 ? 1 : 3;
    const uint16_t align = static_cast<uint16_t>(channels * bits / 8);
    std::vector<uint8_t> data;
    for (double x : interleaved) {
        if (encoding == WaveEncoding::Pcm16) {
            const auto s = static_cast<int16_t>(std::lround(x * 32767.0));
            data.push_back(static_cast<uint8_t>(s & 0xFF));
            data.push_back(static_cast<uint8_t>((s >> 8) & 0xFF));
        } else {
            const auto f = static_cast<float>(x);
            uint8_t b[4];
            std::memcpy(b, &f, 4);
            data.insert(data.end(), b, b + 4);
        }
    }
    auto u32 = [](std::vector<uint8_t>& v, uint32_t x) {
        for (int k = 0; k < 4; ++k)
            v.push_back(static_cast<uint8_t>(x >> (8 * k)));
    };
    auto u16 = [](std::vector<uint8_t>& v, uint16_t x) {
        v.push_back(static_cast<uint8_t>(x));
        v.push_back(static_cast<uint8_t>(x >> 8));
    };
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    u32(file, static_cast<uint32_t>(36 + data.size()));
    file.insert(file.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    u32(file, 16);
    u16(file, tag);
    u16(file, channels);
    u32(file, rate);
    u32(file, rate * align);
    u16(file, align);
    u16(file, bits);
    file.insert(file.end(), {'d', 'a', 't', 'a'});
    u32(file, static_cast<uint32_t>(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    WriteBytes(path, file.data(), file.size());
}

// The value a 16-bit sample written by WriteWave reads back as.
inline double Pcm16Value(double x)
{
    return std::lround(x * 32767.0) / 32768.0;
}

// `frames` frames of a sine of `hz` on every channel, channel c scaled by 1 / (c + 1).
inline std::vector<double> Sine(uint32_t rate, uint16_t channels, std::size_t frames, double hz,
                                double amplitude = 0.5)
{
    std::vector<double> out(frames * channels);
    const double pi = std::acos(-1.0);
    for (std::size_t i = 0; i < frames; ++i)
        for (uint16_t c = 0; c < channels; ++c)
            out[i * channels + c] = amplitude / (c + 1) * std::sin(2 * pi * hz * i / rate);
    return out;
}

// A folder of its own for one test, removed with it.
class TempFolder {
public:
    TempFolder()
    {
        static std::atomic<int> counter{0};
        m_path = std::filesystem::temp_directory_path() /
                 PathOf("cadenz-clicks-" + std::to_string(CADENZ_TEST_PID) + "-" +
                        std::to_string(counter++));
        std::filesystem::create_directories(m_path);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return m_path / PathOf(name); }
    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

}  // namespace cadenz::test
