#include "tools/cadenz/audio/ClipGuard.h"

#include <emmintrin.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cadenz/audio/TempFolder.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

// Frames moved per read when the held output is passed on.
constexpr int64_t kReplayFrames = 16384;

[[noreturn]] void HeldFileFailed(const std::string& folder = "")
{
    throw FileError("the temporary file of the clipping guard" +
                        (folder.empty() ? std::string() : " in " + folder),
                    std::string("cannot be used: ") + std::strerror(errno) +
                        (folder.empty() ? "" : " (--temp or TMPDIR chooses the folder)"));
}

}  // namespace

void CClipGuard::Measure(const float* samples, int64_t n)
{
    // Four samples at a time: the largest magnitude is the same in any
    // order, and a NaN counts for neither (max keeps the running peak then).
    const __m128 sign = _mm_set1_ps(-0.0f), one = _mm_set1_ps(1.0f);
    __m128 peak = _mm_set1_ps(m_report.peak);
    int64_t i = 0;
    while (n - i >= 4) {
        // A lane counts at most 2^30 samples a pass, well within its 32 bits.
        const int64_t end = i + std::min<int64_t>((n - i) & ~int64_t{3}, int64_t{1} << 30);
        __m128i beyond = _mm_setzero_si128();
        for (; i < end; i += 4) {
            const __m128 magnitude = _mm_andnot_ps(sign, _mm_loadu_ps(samples + i));
            peak = _mm_max_ps(magnitude, peak);
            beyond = _mm_sub_epi32(beyond, _mm_castps_si128(_mm_cmpgt_ps(magnitude, one)));
        }
        alignas(16) int32_t counts[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(counts), beyond);
        m_report.beyond += int64_t{counts[0]} + counts[1] + counts[2] + counts[3];
    }
    alignas(16) float peaks[4];
    _mm_store_ps(peaks, peak);
    for (const float p : peaks)
        m_report.peak = std::max(m_report.peak, p);
    for (; i < n; ++i) {
        const float magnitude = std::fabs(samples[i]);
        if (magnitude > 1.0f)
            ++m_report.beyond;
        if (magnitude > m_report.peak)
            m_report.peak = magnitude;
    }
}

double GuardGain(float peak)
{
    return peak > 1.0f ? 1.0 / peak : 1.0;
}

CClipGuard::CClipGuard(CAudioSink& target, int channels, bool guard, const std::string& tempFolder)
    : m_target(target), m_nChannels(channels), m_folder(TemporaryFolder(tempFolder))
{
    if (!guard)
        return;
    m_pHeld.reset(OpenUnnamedTemporary(m_folder));
    if (!m_pHeld)
        HeldFileFailed(m_folder);
    m_bAhead = target.CanRestart();
}

void CClipGuard::Write(const float* interleaved, int64_t frames)
{
    const int64_t n = frames * m_nChannels;
    Measure(interleaved, n);
    if (!m_pHeld || m_bAhead)
        m_target.Write(interleaved, frames);
    if (!m_pHeld)
        return;
    if (std::fwrite(interleaved, sizeof(float), static_cast<std::size_t>(n), m_pHeld.get()) !=
        static_cast<std::size_t>(n))
        HeldFileFailed(m_folder);
}

GuardReport CClipGuard::Finish()
{
    if (!m_pHeld)
        return m_report;
    std::FILE* held = m_pHeld.get();
    if (std::fflush(held) != 0 || std::fseek(held, 0, SEEK_SET) != 0)
        HeldFileFailed(m_folder);
    const double gain = GuardGain(m_report.peak);
    if (gain == 1.0 && m_bAhead) {
        m_pHeld.reset();  // it went on as it came, which is what it stays
        return m_report;
    }
    if (gain != 1.0)
        m_report.gainDb = 20.0 * std::log10(gain);
    if (m_bAhead)
        m_target.Restart();
    std::vector<float> block(static_cast<std::size_t>(kReplayFrames * m_nChannels));
    for (;;) {
        const std::size_t got = std::fread(block.data(), sizeof(float), block.size(), held);
        if (got < block.size() && std::ferror(held))
            HeldFileFailed(m_folder);
        // Unscaled samples pass as they are, so a run that would not clip
        // is bit for bit what it was without the guard.
        if (gain != 1.0) {
            for (std::size_t i = 0; i < got; ++i)
                block[i] = static_cast<float>(block[i] * gain);
        }
        const auto frames = static_cast<int64_t>(got) / m_nChannels;
        if (frames > 0)
            m_target.Write(block.data(), frames);
        if (got < block.size())
            break;
    }
    m_pHeld.reset();
    return m_report;
}
