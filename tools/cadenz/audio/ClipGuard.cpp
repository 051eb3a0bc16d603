#include "tools/cadenz/audio/ClipGuard.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tools/cadenz/audio/TempFolder.h"

namespace {

// Frames moved per read when the held output is passed on.
constexpr int64_t kReplayFrames = 16384;

// The first of n samples beyond full scale, as Measure counts them; n if none.
int64_t FirstBeyond(const float* samples, int64_t n)
{
    int64_t i = 0;
    while (i < n && !(std::fabs(samples[i]) > 1.0f))
        ++i;
    return i;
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

CClipGuard::CClipGuard(CAudioSink& target, int channels, bool guard, const std::string& tempFolder,
                       int inputFormat, CDrySource* input)
    : m_target(target), m_nChannels(channels)
{
    if (!guard)
        return;
    m_held.emplace(TemporaryFolder(tempFolder), CHeldMix::SampleBytesFor(inputFormat), input);
    m_bRestartable = target.CanRestart();
    m_bAhead = m_bRestartable;
}

void CClipGuard::Dry(const float* interleaved, int64_t frames)
{
    if (!WantsDry())
        return;
    // What came out is dropped from the front once it is most of the queue,
    // so that the queue stays about the stream's delay long.
    if (m_nDryAt > 0 && m_nDryAt * 2 >= m_dry.size()) {
        m_dry.erase(m_dry.begin(), m_dry.begin() + static_cast<std::ptrdiff_t>(m_nDryAt));
        m_nDryAt = 0;
    }
    m_dry.insert(m_dry.end(), interleaved, interleaved + frames * m_nChannels);
}

void CClipGuard::Write(const float* interleaved, int64_t frames)
{
    const int64_t n = frames * m_nChannels;
    const int64_t beyondBefore = m_report.beyond;
    Measure(interleaved, n);
    if (!m_held) {
        m_target.Write(interleaved, frames);
        return;
    }
    if (m_bAhead) {
        int64_t ahead = frames;
        if (m_report.beyond != beyondBefore) {
            ahead = FirstBeyond(interleaved, n) / m_nChannels;
            m_bAhead = false;
        }
        if (ahead > 0)
            m_target.Write(interleaved, ahead);
    }
    // The input of these samples, as far as the stream has told of it.
    const auto queued = static_cast<int64_t>(m_dry.size() - m_nDryAt);
    const int64_t known = std::min(n, queued);
    m_held->Append(interleaved, known, known > 0 ? m_dry.data() + m_nDryAt : nullptr);
    m_nDryAt += static_cast<std::size_t>(known);
    if (known < n)
        m_held->Append(interleaved + known, n - known);
}

GuardReport CClipGuard::Finish()
{
    if (!m_held)
        return m_report;
    const double gain = GuardGain(m_report.peak);
    if (gain == 1.0 && m_bAhead) {
        m_held.reset();  // it went on as it came, which is what it stays
        return m_report;
    }
    m_held->Rewind();
    if (gain != 1.0)
        m_report.gainDb = 20.0 * std::log10(gain);
    if (m_bRestartable)
        m_target.Restart();
    std::vector<float> block(static_cast<std::size_t>(kReplayFrames * m_nChannels));
    for (;;) {
        const std::size_t got = m_held->Read(block.data(), block.size());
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
    m_held->CheckInput();
    m_held.reset();
    return m_report;
}
