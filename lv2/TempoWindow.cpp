#include "lv2/TempoWindow.h"

#include <algorithm>
#include <cmath>

namespace cadenz::lv2 {

namespace {

// As the tool's summary: tempos within a fifth of an octave (about ±15 %)
// of the median's count as the same octave of the beat.
constexpr double kOctaveTolerance = 0.2;

}  // namespace

void CTempoWindow::Reset(uint32_t rate)
{
    m_nCount = 0;
    m_nNext = 0;
    m_dRate = rate;
    m_nWindow = static_cast<uint64_t>(std::llround(kWindowSeconds * rate));
    m_dTempo = 0.0;
}

uint64_t CTempoWindow::At(std::size_t i) const
{
    return m_frames[(m_nNext + m_frames.size() - m_nCount + i) % m_frames.size()];
}

void CTempoWindow::Beat(uint64_t frame)
{
    m_frames[m_nNext] = frame;
    m_nNext = (m_nNext + 1) % m_frames.size();
    m_nCount = std::min(m_nCount + 1, m_frames.size());
    // Beats older than the window go; the two latest always stay.
    while (m_nCount > 2 && frame - At(0) > m_nWindow)
        --m_nCount;
    m_dTempo = Compute();
}

double CTempoWindow::Compute() const
{
    if (m_nCount < 2 || m_dRate <= 0.0)
        return 0.0;
    std::array<double, kMaxBeats> intervals{};
    std::size_t n = 0;
    for (std::size_t i = 1; i < m_nCount; ++i)
        if (At(i) > At(i - 1))
            intervals[n++] = static_cast<double>(At(i) - At(i - 1)) / m_dRate;
    if (n == 0)
        return 0.0;
    std::array<double, kMaxBeats> sorted = intervals;
    std::sort(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(n));
    const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0;
    double sum = 0.0;
    std::size_t near = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (std::fabs(std::log2(median / intervals[i])) < kOctaveTolerance) {
            sum += intervals[i];
            ++near;
        }
    }
    return 60.0 * static_cast<double>(near) / sum;
}

}  // namespace cadenz::lv2
