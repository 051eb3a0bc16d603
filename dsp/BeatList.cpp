#include "dsp/BeatList.h"

#include <cmath>

namespace {

// Predictions within 75 ms of each other are the same beat: successive
// cycles place one beat a few envelope steps (6.7 ms each) apart as the
// best period moves between neighbouring candidates, and two real beats
// lie at least 330 ms apart.
constexpr double kSameBeat = 0.075;
// A merged prediction moves a third of the way to the newer one; the older
// one has the cycles behind it that gave it its weight.
constexpr double kOlderShare = 0.666;
constexpr double kNewerShare = 0.334;
// Each cycle keeps 0.8 of every weight, so that a prediction no longer
// confirmed fades within a few cycles.
constexpr double kDecay = 0.8;
// A beat falls due once its weight is above 3.0. A prediction confirmed at
// every cycle with the full weight of 1.0 (the best combined score after
// Normalize) gets there at the seventh cycle (0.8, 1.44, ... 3.16), that is
// after 140 to 280 ms of agreement; a lone or wavering one never does.
constexpr double kDueWeight = 3.0;
// No two beats within 0.3 s: 200 beats a minute at most, just above the
// shortest candidate period of 0.33 s.
constexpr double kShortestGap = 0.3;

}  // namespace

void CBeatList::UpdateEarliestDue()
{
    double earliest = std::numeric_limits<double>::infinity();
    for (int32_t i = 0; i < m_nCount; ++i) {
        const double t = m_dTimes[i];
        if (m_dWeights[i] > kDueWeight && t - m_dLastBeat > kShortestGap && t < earliest)
            earliest = t;
    }
    m_dEarliestDue = earliest;
}

void CBeatList::Erase(int32_t index)
{
    for (int32_t k = index + 1; k < m_nCount; ++k) {
        m_dTimes[k - 1] = m_dTimes[k];
        m_dWeights[k - 1] = m_dWeights[k];
    }
    --m_nCount;
}

void CBeatList::Remove(int32_t index)
{
    Erase(index);
    UpdateEarliestDue();
}

bool CBeatList::Place(double time, double weight)
{
    if (m_nCount == kCapacity)
        return false;
    m_dTimes[m_nCount] = time;
    m_dWeights[m_nCount] = weight;
    ++m_nCount;
    UpdateEarliestDue();
    return true;
}

void CBeatList::Add(double now, double time, double weight)
{
    double best = 1000.0;
    int32_t closest = -1;
    for (int32_t i = 0; i < m_nCount; ++i) {
        const double d = std::fabs(m_dTimes[i] - time);
        if (d < best) {
            best = d;
            closest = i;
        }
    }
    if (closest >= 0 && best <= kSameBeat) {
        m_dTimes[closest] = m_dTimes[closest] * kOlderShare + time * kNewerShare;
        m_dWeights[closest] += weight;
    } else if (m_nCount < kCapacity) {
        m_dTimes[m_nCount] = time;
        m_dWeights[m_nCount] = weight;
        ++m_nCount;
    } else {
        // Full: the new prediction takes the place of the lightest one
        // only if it outweighs it.
        int32_t lightest = 0;
        for (int32_t i = 1; i < m_nCount; ++i)
            if (m_dWeights[i] < m_dWeights[lightest])
                lightest = i;
        if (weight > m_dWeights[lightest]) {
            m_dTimes[lightest] = time;
            m_dWeights[lightest] = weight;
        }
    }

    int32_t i = 0;
    while (i < m_nCount) {
        if (now > m_dTimes[i]) {
            Erase(i);
            continue;
        }
        m_dWeights[i] *= kDecay;
        int32_t j = i + 1;
        while (j < m_nCount) {
            if (std::fabs(m_dTimes[i] - m_dTimes[j]) < kSameBeat) {
                m_dTimes[i] = (m_dTimes[j] + m_dTimes[i]) * 0.5;
                m_dWeights[i] += m_dWeights[j];
                Erase(j);
            } else {
                ++j;
            }
        }
        ++i;
    }
    UpdateEarliestDue();
}

double CBeatList::DueInWindow(double now, double dt)
{
    if (m_nCount == 0)
        return 0.0;
    for (int32_t i = 0; i < m_nCount; ++i) {
        const double t = m_dTimes[i];
        if (t > now && now + dt > t && m_dWeights[i] > kDueWeight && t - m_dLastBeat > kShortestGap) {
            m_dLastBeat = t;
            Remove(i);
            return t;
        }
    }
    return 0.0;
}
