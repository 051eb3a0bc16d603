/*
 * Runs a bank of comb resonators in groups of kLanes and scores each by the fourth powers of its
 * slots. Step writes each feedback value into the row of the later step that reads it, so the rows
 * from the current step on are the resonators' lines, and FourthPowerSums reads them in place.
 * Init expects a bank that Fits accepts.
 */
#include "engine/CombHistory.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

double FourthPower(double v)
{
    return (v * v) * (v * v);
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
        // Slot s is read from row m_nSteps + s, and the last row written is m_nSteps + T - 1, so a
        // tap of 5 allows 5 slots, 0 to 4.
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
    m_nGroups = (m_nCount + kLanes - 1) / kLanes;
    m_nRing = ringSteps;
    m_nSteps = 0;
    m_nLongestTap = 0;
    const std::size_t padded = static_cast<std::size_t>(m_nGroups) * kLanes;
    m_tap.assign(padded, 0);
    m_feed.assign(padded, 0.0);
    m_back.assign(padded, 0.0);
    m_scoreLength.assign(padded, 0);
    const int32_t fed = FedCount(bank);
    for (int32_t i = 0; i < m_nCount; ++i) {
        const CIIRFilter& f = bank.Filter(i);
        m_scoreLength[i] = scoreLength[i];
        m_feed[i] = f.m_pNum[0];
        // An unfed resonator keeps tap 0, as the padding lanes do, so Step skips it and its rows
        // stay 0.
        if (i < fed && f.m_nDenTaps == 2) {
            m_tap[i] = f.m_pDenIdx[1];
            m_back[i] = f.m_pDen[m_tap[i]];
            m_nLongestTap = std::max(m_nLongestTap, m_tap[i]);
        }
    }
    m_rows.assign(static_cast<std::size_t>(m_nGroups) * m_nRing * kLanes, 0.0);
}

void CCombHistory::Step(double x)
{
    const int64_t n = m_nSteps;
    for (int32_t g = 0; g < m_nGroups; ++g) {
        // Row n holds, for each resonator, what step n - T took off the slot
        // it outputs now (zeroed before; a step before the first left 0).
        const double* held = Row(g, n);
        for (int j = 0; j < kLanes; ++j) {
            const int32_t i = g * kLanes + j;
            const int32_t tap = m_tap[i];
            if (tap == 0)
                continue;
            const double y = held[j] + m_feed[i] * x;
            // Subtracting from 0.0 instead of negating keeps +0 where the product is +0. With tap
            // 3, feed 1 and back -0.5, an input of 1 at step 0 leaves 0.5 in row 3 and, with
            // silence after, 0.25 in row 6.
            Row(g, n + tap)[j] = 0.0 - m_back[i] * y;
        }
    }
    ++m_nSteps;
}

void CCombHistory::FourthPowerSums(double* raw) const
{
    const int64_t c = m_nSteps;
    for (int32_t g = 0; g < m_nGroups; ++g) {
        const int32_t first = g * kLanes;
        const int lanes = std::min(kLanes, m_nCount - first);
        const int32_t* lengths = m_scoreLength.data() + first;
        // Padding lanes are left out, as their length of 0 would make the shared part empty.
        const int32_t common = *std::min_element(lengths, lengths + lanes);
        // Each lane keeps its own sum in slot order, two lanes per SSE2
        // register; rows are contiguous between the ring's wraps.
        __m128d acc[kLanes / 2];
        for (__m128d& a : acc)
            a = _mm_setzero_pd();
        for (int32_t s = 0; s < common;) {
            // With a ring of 16 and c at 13, the first run takes at most 3 rows and the next
            // starts at the ring's front.
            const int32_t upToWrap = m_nRing - static_cast<int32_t>((c + s) % m_nRing);
            const int32_t run = std::min(common - s, upToWrap);
            const double* row = Row(g, c + s);
            for (int32_t r = 0; r < run; ++r, row += kLanes) {
#pragma GCC unroll 4
                for (int h = 0; h < kLanes / 2; ++h) {
                    __m128d v = _mm_loadu_pd(row + 2 * h);
                    v = _mm_mul_pd(v, v);
                    acc[h] = _mm_add_pd(acc[h], _mm_mul_pd(v, v));
                }
            }
            s += run;
        }
        double sums[kLanes];
        for (int h = 0; h < kLanes / 2; ++h)
            _mm_storeu_pd(sums + 2 * h, acc[h]);
        for (int j = 0; j < lanes; ++j) {
            // Longer lanes go on alone from their shared sum, still in slot order: with lengths 5
            // and 7, the second adds slots 5 and 6 here.
            for (int32_t s = common; s < lengths[j]; ++s)
                sums[j] += FourthPower(Row(g, c + s)[j]);
            raw[first + j] = sums[j];
        }
    }
}
