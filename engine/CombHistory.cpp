#include "engine/CombHistory.h"

#include <algorithm>

#include "dsp/FourthPowerSums.h"

namespace {

// Sums of v^4 over eight lines, each in slot order.
void FourthPowerSums8(const double* const* line, const int32_t* n, double* out)
{
    const int32_t common = *std::min_element(n, n + 8);
    cadenz::CFourthPowerSums8 acc;
    acc.Add(line, 0, common);
    double sums[8];
    acc.Store(sums);
    for (int j = 0; j < 8; ++j) {
        for (int32_t s = common; s < n[j]; ++s)
            sums[j] += cadenz::FourthPower(line[j][s]);
        out[j] = sums[j];
    }
}

int32_t FedCount(const CFilterBank& bank)
{
    // CFilterBank::Process leaves the last of ten or more unfed.
    return bank.m_nCount >= 10 ? bank.m_nCount - 1 : bank.m_nCount;
}

}  // namespace

bool CCombHistory::Fits(const CFilterBank& bank, const int32_t* scoreLength)
{
    for (int32_t i = 0; i < bank.m_nCount; ++i) {
        const CIIRFilter& f = bank.Filter(i);
        const bool feedAtZero = f.m_nNumTaps == 1 && f.m_pNumIdx[0] == 0;
        const bool oneBack = f.m_nDenTaps == 1 || (f.m_nDenTaps == 2 && f.m_pDenIdx[1] >= 1);
        const int32_t readable = f.m_nDenTaps == 2 ? f.m_pDenIdx[1] : f.m_nOrder;
        if (f.m_bSparse == 0 || !feedAtZero || !oneBack || f.m_nPos != 0 ||
            scoreLength[i] > readable)
            return false;
    }
    return bank.m_nCount > 0;
}

void CCombHistory::Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t ringSteps)
{
    m_nCount = bank.m_nCount;
    m_nFed = FedCount(bank);
    m_nRing = ringSteps;
    // Eight doubles past two rings, so that the rings of neighbouring
    // resonators do not fall on the same cache sets.
    m_nStride = 2 * static_cast<std::size_t>(ringSteps) + 8;
    m_nSteps = 0;
    m_nLongestTap = 0;
    m_tap.assign(m_nCount, 0);
    m_feed.assign(m_nCount, 0.0);
    m_back.assign(m_nCount, 0.0);
    m_scoreLength.assign(scoreLength, scoreLength + m_nCount);
    for (int32_t i = 0; i < m_nCount; ++i) {
        const CIIRFilter& f = bank.Filter(i);
        m_feed[i] = f.m_pNum[0];
        if (f.m_nDenTaps == 2) {
            m_tap[i] = f.m_pDenIdx[1];
            m_back[i] = f.m_pDen[m_tap[i]];
            m_nLongestTap = std::max(m_nLongestTap, m_tap[i]);
        }
    }
    m_lines.assign(m_nStride * m_nCount, 0.0);
}

void CCombHistory::Step(double x)
{
    const int32_t mask = m_nRing - 1;
    const int32_t slot = static_cast<int32_t>(m_nSteps & mask);
    for (int32_t i = 0; i < m_nFed; ++i) {
        const int32_t tap = m_tap[i];
        if (tap == 0)
            continue;  // its line holds only zeros (its outputs: none read)
        double* ring = m_lines.data() + m_nStride * i;
        // The slot output now: zeroed, then what step C - T took off; a step
        // before the first reads a slot not yet written, still 0.
        const double held = ring[static_cast<int32_t>((m_nSteps - tap) & mask)];
        const double y = held + m_feed[i] * x;
        const double taken = 0.0 - m_back[i] * y;
        ring[slot] = taken;
        ring[slot + m_nRing] = taken;
    }
    ++m_nSteps;
}

const double* CCombHistory::Line(int32_t i, int64_t steps) const
{
    const double* ring = m_lines.data() + m_nStride * i;
    return ring + static_cast<int32_t>((steps - m_tap[i]) & (m_nRing - 1));
}

void CCombHistory::FourthPowerSums(double* raw) const
{
    const double* line[8];
    int32_t i = 0;
    for (; i + 8 <= m_nCount; i += 8) {
        for (int j = 0; j < 8; ++j)
            line[j] = Line(i + j, m_nSteps);
        FourthPowerSums8(line, m_scoreLength.data() + i, raw + i);
    }
    for (; i < m_nCount; ++i) {
        const double* l = Line(i, m_nSteps);
        double sum = 0.0;
        for (int32_t s = 0; s < m_scoreLength[i]; ++s)
            sum += cadenz::FourthPower(l[s]);
        raw[i] = sum;
    }
}
