#include "lv2/BeatCollector.h"

#include <cmath>

namespace cadenz::lv2 {

void CBeatCollector::Begin(const CCadenzEffect& effect)
{
    m_pEffect = &effect;
    m_dStart = effect.StreamTime();
    m_nCount = 0;
}

void CBeatCollector::OnBeat(double, double period)
{
    if (m_nCount == kCapacity || m_pEffect == nullptr)
        return;
    // The time has been advanced once per frame up to and including this one.
    const double steps =
        std::round((m_pEffect->StreamTime() - m_dStart) / m_pEffect->SamplePeriod());
    const uint32_t frame = steps >= 1.0 ? static_cast<uint32_t>(steps) - 1 : 0;
    m_beats[m_nCount++] = {frame, period};
}

}  // namespace cadenz::lv2
