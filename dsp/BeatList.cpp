#include "dsp/BeatList.h"

#include <cmath>

void CBeatList::Remove(int32_t index)
{
    for (int32_t k = index + 1; k < m_nCount; ++k) {
        m_dTimes[k - 1] = m_dTimes[k];
        m_dWeights[k - 1] = m_dWeights[k];
    }
    --m_nCount;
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
    if (closest >= 0 && best <= 0.075) {
        m_dTimes[closest] = m_dTimes[closest] * 0.666 + time * 0.334;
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
            Remove(i);
            continue;
        }
        m_dWeights[i] *= 0.8;
        int32_t j = i + 1;
        while (j < m_nCount) {
            if (std::fabs(m_dTimes[i] - m_dTimes[j]) < 0.075) {
                m_dTimes[i] = (m_dTimes[j] + m_dTimes[i]) * 0.5;
                m_dWeights[i] += m_dWeights[j];
                Remove(j);
            } else {
                ++j;
            }
        }
        ++i;
    }
}

double CBeatList::Due(double now, double dt)
{
    if (m_nCount == 0)
        return 0.0;
    for (int32_t i = 0; i < m_nCount; ++i) {
        const double t = m_dTimes[i];
        if (t > now && now + dt > t && m_dWeights[i] > 3.0 && t - m_dLastBeat > 0.3) {
            m_dLastBeat = t;
            Remove(i);
            return t;
        }
    }
    return 0.0;
}
