#include "dsp/CycleSums.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "dsp/CombHistory.h"

int32_t CCycleSums::Capacity(int32_t reach, int32_t hop, double interval, double rate)
{
    const double apart = std::max(1.0, std::floor(interval * rate) - 1.0);
    const double frames = static_cast<double>(reach + 2) * hop;
    // Two more: the cycle taken at the current step and a rounding either way.
    return static_cast<int32_t>(std::min(1e6, std::ceil(frames / apart))) + 2;
}

uint64_t CCycleSums::Bytes(int32_t count, int32_t order, int32_t capacity)
{
    const auto m = static_cast<uint64_t>(count);
    const auto c = static_cast<uint64_t>(capacity);
    return (2 * m + static_cast<uint64_t>(order) + 1) * sizeof(int32_t) +
           (m + c * m) * sizeof(double) + c * sizeof(int64_t);
}

bool CCycleSums::Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t capacity)
{
    Free();
    if (!CCombHistory::Fits(bank, scoreLength) || capacity < 1)
        return false;
    const int32_t m = bank.Count();
    const int32_t fed = bank.Fed();
    int32_t feedback = 0;
    while (feedback < fed && bank.Filter(feedback).DenTaps() == 2)
        ++feedback;
    for (int32_t i = feedback; i < fed; ++i)
        if (bank.Filter(i).DenTaps() == 2)
            return false;  // a resonator with feedback after one without
    const int32_t order = bank.Filter(0).Order();
    m_tap.assign(m, 0);
    m_lower.assign(m, 0);
    m_first.assign(static_cast<std::size_t>(order) + 1, feedback);
    m_power.assign(m, 0.0);
    m_cycle.assign(capacity, 0);
    m_sums.assign(static_cast<std::size_t>(capacity) * m, 0.0);
    int32_t reach = 0, allFrom = 1;
    for (int32_t i = 0; i < feedback; ++i) {
        const int32_t tap = bank.Filter(i).DenIdx(1);
        if (tap < reach || bank.Filter(i).Order() != order) {
            Free();
            return false;
        }
        m_tap[i] = tap;
        m_lower[i] = tap - scoreLength[i] + 1;
        reach = tap;
        allFrom = std::max(allFrom, m_lower[i]);
    }
    for (int32_t d = order; d >= 1; --d) {
        int32_t first = d < order ? m_first[d + 1] : feedback;
        while (first > 0 && m_tap[first - 1] >= d)
            --first;
        m_first[d] = first;
    }
    m_nCount = m;
    m_nFeedback = feedback;
    m_nReach = reach;
    m_nAllFrom = allFrom;
    m_nCapacity = capacity;
    m_bActive = true;
    return true;
}

void CCycleSums::Free()
{
    *this = CCycleSums();
}

void CCycleSums::Expect(int64_t steps, int64_t done)
{
    if (!m_bActive)
        return;
    while (m_nPending > 0 && m_cycle[m_nHead] < done) {
        m_nHead = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
        --m_nPending;
    }
    const bool ascending =
        m_nPending == 0 || m_cycle[(m_nHead + m_nPending - 1) % m_nCapacity] < steps;
    // A step already taken may feed it: too late.
    if (steps - m_nReach < done || !ascending || m_nPending == m_nCapacity)
        return;
    const int32_t slot = (m_nHead + m_nPending) % m_nCapacity;
    m_cycle[slot] = steps;
    std::fill_n(m_sums.begin() + static_cast<std::ptrdiff_t>(slot) * m_nCount, m_nCount, 0.0);
    ++m_nPending;
}

void CCycleSums::Add(const CFilterBank& bank, int64_t k)
{
    if (!m_bActive || m_nPending == 0)
        return;
    double* power = m_power.data();
    const int32_t feedback = m_nFeedback;
    for (int32_t i = 0; i < feedback; ++i) {
        const double v = bank.Filter(i).SnapshotAt(m_tap[i] - 1);
        power[i] = (v * v) * (v * v);
    }
    for (int32_t e = 0; e < m_nPending; ++e) {
        const int32_t slot = (m_nHead + e) % m_nCapacity;
        const int64_t d = m_cycle[slot] - k;
        if (d < 1)
            continue;  // complete, waiting to be taken
        if (d > m_nReach)
            break;
        double* sums = m_sums.data() + static_cast<std::size_t>(slot) * m_nCount;
        int32_t i = m_first[d];
        m_nAdditions += feedback - i;
        if (d < m_nAllFrom) {
            for (; i < feedback; ++i)
                if (d >= m_lower[i])
                    sums[i] += power[i];
                else
                    --m_nAdditions;
            continue;
        }
        // Each sum on its own, two to a register.
        for (; i + 2 <= feedback; i += 2)
            _mm_storeu_pd(sums + i, _mm_add_pd(_mm_loadu_pd(sums + i), _mm_loadu_pd(power + i)));
        if (i < feedback)
            sums[i] += power[i];
    }
}

bool CCycleSums::Take(int64_t steps, double* raw)
{
    if (!m_bActive)
        return false;
    while (m_nPending > 0 && m_cycle[m_nHead] < steps) {
        m_nHead = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
        --m_nPending;
    }
    if (m_nPending == 0 || m_cycle[m_nHead] != steps)
        return false;
    const double* sums = m_sums.data() + static_cast<std::size_t>(m_nHead) * m_nCount;
    std::copy_n(sums, m_nCount, raw);
    m_nHead = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
    --m_nPending;
    return true;
}
