#include "tools/cadenz/audio/HeldMix.h"

#include <sndfile.h>
#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

#include "tools/cadenz/audio/TempFolder.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

// Samples per run: 5.8 ms of stereo at 44.1 kHz, so that a click's runs
// leave most of a beat in the small size, and the tag byte costs nothing.
constexpr std::size_t kRunSamples = 512;

// The file's reads and writes, through a buffer of this size: large ones
// cost the kernel far less per byte than stdio's usual 4 KiB (fewer calls,
// and large page-cache folios).
constexpr std::size_t kIoBytes = std::size_t{1} << 18;

constexpr unsigned char kSmallRun = 1;
constexpr unsigned char kFloatRun = 0;
constexpr unsigned char kDryRun = 2;  // no samples follow: they are the input's

float ScaleOf(int bytes)
{
    return static_cast<float>(1 << (8 * bytes - 1));
}

// Four samples as the signed integers of `bytes` (1 to 3) whose value over
// 2^(8 bytes - 1) they are, packed at `out`; false unless that value is each
// sample's bits exactly (-0, NaN, 1.0 and beyond are not).
bool Pack4(const float* x, int bytes, unsigned char* out)
{
    const float scale = ScaleOf(bytes);
    const __m128 samples = _mm_loadu_ps(x);
    // Scaling by a power of two is exact; rounding picks the one candidate.
    const __m128i whole = _mm_cvtps_epi32(_mm_mul_ps(samples, _mm_set1_ps(scale)));
    __m128i wide = whole;
    bool inRange = true;
    if (bytes == 3) {
        const __m128i below = _mm_cmplt_epi32(whole, _mm_set1_epi32(-(1 << 23)));
        const __m128i above = _mm_cmpgt_epi32(whole, _mm_set1_epi32((1 << 23) - 1));
        inRange = _mm_movemask_epi8(_mm_or_si128(below, above)) == 0;
        alignas(16) int32_t values[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(values), whole);
        for (int k = 0; k < 4; ++k) {
            const auto v = static_cast<uint32_t>(values[k]);
            out[3 * k] = static_cast<unsigned char>(v);
            out[3 * k + 1] = static_cast<unsigned char>(v >> 8);
            out[3 * k + 2] = static_cast<unsigned char>(v >> 16);
        }
    } else {
        // Saturated to the size, then widened again: out of range shows as a change.
        __m128i narrow = _mm_packs_epi32(whole, whole);
        if (bytes == 1) {
            narrow = _mm_packs_epi16(narrow, narrow);
            const __m128i twice = _mm_unpacklo_epi8(narrow, narrow);
            wide = _mm_srai_epi32(_mm_unpacklo_epi16(twice, twice), 24);
            const int packed = _mm_cvtsi128_si32(narrow);
            std::memcpy(out, &packed, 4);
        } else {
            wide = _mm_srai_epi32(_mm_unpacklo_epi16(narrow, narrow), 16);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), narrow);
        }
    }
    const __m128 back = _mm_mul_ps(_mm_cvtepi32_ps(wide), _mm_set1_ps(1.0f / scale));
    const __m128i same = _mm_cmpeq_epi32(_mm_castps_si128(back), _mm_castps_si128(samples));
    return inRange && _mm_movemask_epi8(same) == 0xFFFF;
}

// Widened as Pack4's check widened them, so the same bits; a loop per
// size, since the 8- and 16-bit ones vectorise.
template <class Sample>
void UnpackAs(const unsigned char* in, std::size_t n, float unscale, float* x)
{
    Sample values[kRunSamples];
    std::memcpy(values, in, n * sizeof(Sample));
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(values[i]) * unscale;
}

// The inverse of Pack4.
void Unpack(const unsigned char* in, int bytes, std::size_t n, float* x)
{
    const float unscale = 1.0f / ScaleOf(bytes);
    if (bytes == 1) {
        UnpackAs<int8_t>(in, n, unscale, x);
    } else if (bytes == 2) {
        UnpackAs<int16_t>(in, n, unscale, x);
    } else {
        for (std::size_t i = 0; i < n; ++i, in += 3) {
            const uint32_t bits = in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16);
            // Sign-extended from the top byte.
            x[i] = static_cast<float>(static_cast<int32_t>(bits << 8) >> 8) * unscale;
        }
    }
}

}  // namespace

int CHeldMix::SampleBytesFor(int format)
{
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 1;
    case SF_FORMAT_PCM_16:
        return 2;
    case SF_FORMAT_PCM_24:
        return 3;
    default:
        return 4;
    }
}

CHeldMix::CHeldMix(const std::string& folder, int sampleBytes, CDrySource* dry)
    : m_folder(folder), m_pFile(OpenUnnamedTemporary(folder)), m_nBytes(sampleBytes), m_pDry(dry),
      m_bRuns(sampleBytes < 4 || dry != nullptr)
{
    if (!m_pFile)
        Failed();
    m_nFd = ::fileno(m_pFile.get());
    m_io.resize(kIoBytes);
    if (m_bRuns)
        m_run.resize(kRunSamples);
    if (m_pDry != nullptr)
        m_runDry.resize(kRunSamples);
}

void CHeldMix::Failed() const
{
    throw FileError("the temporary file of the clipping guard" +
                        (m_folder.empty() ? std::string() : " in " + m_folder),
                    std::string("cannot be used: ") + std::strerror(errno) +
                        (m_folder.empty() ? "" : " (--temp or TMPDIR chooses the folder)"));
}

void CHeldMix::Flush()
{
    const unsigned char* bytes = m_io.data();
    std::size_t left = m_nIoEnd;
    while (left > 0) {
        const ssize_t written = ::write(m_nFd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            Failed();
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    m_nIoEnd = 0;
}

unsigned char* CHeldMix::Room(std::size_t bytes)
{
    if (m_io.size() - m_nIoEnd < bytes)
        Flush();
    return m_io.data() + m_nIoEnd;
}

bool CHeldMix::Fill(std::size_t bytes)
{
    if (m_nIoEnd - m_nIoAt >= bytes)
        return true;
    // What is left of the buffer goes to its front, and the file follows it.
    std::memmove(m_io.data(), m_io.data() + m_nIoAt, m_nIoEnd - m_nIoAt);
    m_nIoEnd -= m_nIoAt;
    m_nIoAt = 0;
    while (m_nIoEnd < bytes) {
        const ssize_t got = ::read(m_nFd, m_io.data() + m_nIoEnd, m_io.size() - m_nIoEnd);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            Failed();
        if (got == 0)
            return false;
        m_nIoEnd += static_cast<std::size_t>(got);
    }
    return true;
}

void CHeldMix::Append(const float* samples, int64_t n, const float* dry)
{
    m_nSamples += n;
    // The input is read again in order, so only a first stretch of samples
    // that all had theirs can come from it.
    if (dry == nullptr && n > 0)
        m_bDryEnded = true;
    if (m_pDry == nullptr || m_bDryEnded)
        dry = nullptr;
    else
        m_nDrySamples += n;
    if (!m_bRuns) {
        // Floats as they are, through the buffer.
        auto bytes = static_cast<std::size_t>(n) * sizeof(float);
        const auto* from = reinterpret_cast<const unsigned char*>(samples);
        m_nFileBytes += static_cast<int64_t>(bytes);
        while (bytes > 0) {
            const std::size_t take = std::min(bytes, m_io.size() - m_nIoEnd);
            std::memcpy(m_io.data() + m_nIoEnd, from, take);
            m_nIoEnd += take;
            from += take;
            bytes -= take;
            if (m_nIoEnd == m_io.size())
                Flush();
        }
        return;
    }
    while (n > 0) {
        // Whole runs straight from the caller's samples; the rest gathered.
        if (m_nFill == 0 && n >= static_cast<int64_t>(kRunSamples)) {
            Store(samples, kRunSamples, dry);
            samples += kRunSamples;
            if (dry != nullptr)
                dry += kRunSamples;
            n -= static_cast<int64_t>(kRunSamples);
            continue;
        }
        const std::size_t take = std::min<std::size_t>(kRunSamples - m_nFill, static_cast<std::size_t>(n));
        std::memcpy(m_run.data() + m_nFill, samples, take * sizeof(float));
        if (dry != nullptr) {
            std::memcpy(m_runDry.data() + m_nFill, dry, take * sizeof(float));
            dry += take;
        } else {
            m_bRunDry = false;
        }
        m_nFill += take;
        samples += take;
        n -= static_cast<int64_t>(take);
        if (m_nFill == kRunSamples)
            StoreGathered();
    }
}

void CHeldMix::StoreGathered()
{
    Store(m_run.data(), m_nFill, m_bRunDry && m_pDry != nullptr ? m_runDry.data() : nullptr);
    m_nFill = 0;
    m_bRunDry = true;
}

void CHeldMix::Store(const float* run, std::size_t n, const float* dry)
{
    const std::size_t floatBytes = n * sizeof(float);
    if (dry != nullptr && std::memcmp(run, dry, floatBytes) == 0) {
        *Room(1) = kDryRun;
        ++m_nIoEnd;
        ++m_nFileBytes;
        return;
    }
    // Room for the tag and the floats, which is room for four-sample packs.
    unsigned char* at = Room(1 + ((floatBytes + 15) & ~std::size_t{15}));
    bool small = m_nBytes < 4;
    for (std::size_t i = 0; i < n && small; i += 4)
        small = Pack4(run + i, m_nBytes, at + 1 + i * static_cast<std::size_t>(m_nBytes));
    const std::size_t size = small ? n * static_cast<std::size_t>(m_nBytes) : floatBytes;
    if (!small)
        std::memcpy(at + 1, run, floatBytes);
    at[0] = small ? kSmallRun : kFloatRun;
    m_nIoEnd += 1 + size;
    m_nFileBytes += static_cast<int64_t>(1 + size);
}

void CHeldMix::Rewind()
{
    if (m_bRuns && m_nFill > 0) {
        // The last run's padding is exact and never written.
        for (std::size_t i = m_nFill; i % 4 != 0; ++i)
            m_run[i] = 0.0f;
        StoreGathered();
    }
    m_nFill = 0;
    if (ReadsInput())
        m_pDry->Rewind();
    m_nLoaded = 0;
    m_nRead = 0;
    Flush();
    m_nIoAt = 0;
    if (::lseek(m_nFd, 0, SEEK_SET) != 0)
        Failed();
}

void CHeldMix::CheckInput() const
{
    if (ReadsInput())
        m_pDry->Check();
}

void CHeldMix::Load(std::size_t n)
{
    bool read = Fill(1);
    const auto fromInput = static_cast<std::size_t>(std::clamp<int64_t>(m_nDrySamples - m_nRead, 0, static_cast<int64_t>(n)));
    if (fromInput > 0) {
        // The input goes along with the runs it came with, into the run
        // where it is the mix, else past it.
        const bool dry = read && m_io[m_nIoAt] == kDryRun && fromInput == n;
        if (m_pDry->Read(dry ? m_run.data() : m_runDry.data(), fromInput) != fromInput) {
            m_pDry->Check();  // shorter than it was: changed, or else unreadable
            errno = EIO;
            Failed();
        }
        if (dry) {
            ++m_nIoAt;
            m_nLoaded = n;
            m_nFill = 0;
            return;
        }
    }
    if (read) {
        const unsigned char tag = m_io[m_nIoAt];
        const std::size_t size = n * (tag == kSmallRun ? static_cast<std::size_t>(m_nBytes) : sizeof(float));
        read = (tag == kSmallRun || tag == kFloatRun) && Fill(1 + size);
        if (read) {
            const unsigned char* data = m_io.data() + m_nIoAt + 1;
            if (tag == kSmallRun)
                Unpack(data, m_nBytes, n, m_run.data());
            else
                std::memcpy(m_run.data(), data, size);
            m_nIoAt += 1 + size;
        }
    }
    if (!read) {
        errno = EIO;  // shorter than what was written to it
        Failed();
    }
    m_nLoaded = n;
    m_nFill = 0;
}

std::size_t CHeldMix::Read(float* samples, std::size_t n)
{
    const std::size_t left = static_cast<std::size_t>(m_nSamples - m_nRead);
    n = std::min(n, left);
    if (!m_bRuns) {
        auto* to = reinterpret_cast<unsigned char*>(samples);
        std::size_t bytes = n * sizeof(float);
        while (bytes > 0) {
            if (!Fill(std::min(bytes, m_io.size()))) {
                if (m_nIoEnd == m_nIoAt) {
                    errno = EIO;
                    Failed();
                }
            }
            const std::size_t take = std::min(bytes, m_nIoEnd - m_nIoAt);
            std::memcpy(to, m_io.data() + m_nIoAt, take);
            m_nIoAt += take;
            to += take;
            bytes -= take;
        }
        m_nRead += static_cast<int64_t>(n);
        return n;
    }
    std::size_t done = 0;
    while (done < n) {
        if (m_nFill == m_nLoaded)
            Load(std::min<std::size_t>(kRunSamples, static_cast<std::size_t>(m_nSamples - m_nRead)));
        const std::size_t take = std::min(n - done, m_nLoaded - m_nFill);
        std::memcpy(samples + done, m_run.data() + m_nFill, take * sizeof(float));
        m_nFill += take;
        m_nRead += static_cast<int64_t>(take);
        done += take;
    }
    return n;
}
