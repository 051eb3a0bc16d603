/*
 * Reduces audio to one low and high pair per fixed-length stretch as blocks arrive, then answers
 * range queries from those pairs.
 */
#include "tools/cadenz/results/WaveOverview.h"

#include <algorithm>
#include <cmath>

// At least 64 frames per stretch, which also keeps the divisor above zero when no length is known;
// 8,192,000 expected frames give 1000.
CWaveOverview::CWaveOverview(int sampleRate, int64_t expectedFrames)
    : m_nSampleRate(sampleRate), m_nStretch(std::max<int64_t>(64, expectedFrames / 8192))
{
}

void CWaveOverview::Add(const float* const* channels, int channelCount, int32_t frames)
{
    for (int32_t i = 0; i < frames; ++i, ++m_nFrames) {
        // The running count decides, not the block, so a stretch may span several calls.
        if (m_nFrames % m_nStretch == 0)
            m_ranges.push_back({0.0f, 0.0f});
        Range& range = m_ranges.back();
        for (int c = 0; c < channelCount; ++c) {
            const float x = channels[c][i];
            if (std::isfinite(x)) {
                range.low = std::min(range.low, x);
                range.high = std::max(range.high, x);
            }
        }
    }
}

CWaveOverview::Range CWaveOverview::Extremes(int64_t first, int64_t last) const
{
    Range result{0.0f, 0.0f};
    const auto begin = static_cast<std::size_t>(std::max<int64_t>(0, first / m_nStretch));
    // Rounds outward to whole stretches: with 64, frames 100 to 130 read pairs 1 and 2.
    const auto end = std::min(m_ranges.size(),
                              static_cast<std::size_t>((last + m_nStretch - 1) / m_nStretch));
    for (std::size_t i = begin; i < end; ++i) {
        result.low = std::min(result.low, m_ranges[i].low);
        result.high = std::max(result.high, m_ranges[i].high);
    }
    return result;
}
