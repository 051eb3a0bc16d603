#include "dsp/MeterChains.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

namespace {

// Adds x[0..n-1], in order, to each of 2 * Regs sums: every lane is a chain
// of its own, so the chains overlap instead of waiting on each other.
template <int Regs>
void AddRun(double* sums, const double* x, int32_t n)
{
    __m128d acc[Regs];
    for (int r = 0; r < Regs; ++r)
        acc[r] = _mm_loadu_pd(sums + 2 * r);
    for (int32_t k = 0; k < n; ++k) {
        const __m128d v = _mm_set1_pd(x[k]);
#pragma GCC unroll 16
        for (int r = 0; r < Regs; ++r)
            acc[r] = _mm_add_pd(acc[r], v);
    }
    for (int r = 0; r < Regs; ++r)
        _mm_storeu_pd(sums + 2 * r, acc[r]);
}

}  // namespace

void CMeterChains::Init(int32_t length, int32_t hop)
{
    m_nLength = length < 1 ? 1 : length;
    m_nHop = hop < 1 ? 1 : hop;
    m_ring.assign(static_cast<std::size_t>(m_nLength), 0.0);
    m_pending.clear();
    // Hops pending at once: those that end within one pass of the ring.
    m_pending.reserve(static_cast<std::size_t>(m_nLength / m_nHop) + 2);
    m_dCurrent = 0.0;
    m_nPos = 0;
    m_nCountdown = m_nHop;
}

void CMeterChains::AddToPending(int32_t n)
{
    // Up to 32 sums a pass, all in registers, so that their chains overlap;
    // an odd count takes one spare lane along.
    constexpr int kMaxRegs = 16;
    const double* slots = m_ring.data() + m_nPos;
    const std::size_t count = m_pending.size();
    for (std::size_t first = 0; first < count; first += 2 * kMaxRegs) {
        const std::size_t sums = std::min<std::size_t>(count - first, 2 * kMaxRegs);
        double block[2 * kMaxRegs];
        std::copy_n(m_pending.data() + first, sums, block);
        if (sums % 2 != 0)
            block[sums] = 0.0;
        const int regs = static_cast<int>((sums + 1) / 2);
        switch (regs) {
        case 1: AddRun<1>(block, slots, n); break;
        case 2: AddRun<2>(block, slots, n); break;
        case 3: AddRun<3>(block, slots, n); break;
        case 4: AddRun<4>(block, slots, n); break;
        case 5: AddRun<5>(block, slots, n); break;
        case 6: AddRun<6>(block, slots, n); break;
        case 7: AddRun<7>(block, slots, n); break;
        case 8: AddRun<8>(block, slots, n); break;
        case 9: AddRun<9>(block, slots, n); break;
        case 10: AddRun<10>(block, slots, n); break;
        case 11: AddRun<11>(block, slots, n); break;
        case 12: AddRun<12>(block, slots, n); break;
        case 13: AddRun<13>(block, slots, n); break;
        case 14: AddRun<14>(block, slots, n); break;
        case 15: AddRun<15>(block, slots, n); break;
        default: AddRun<16>(block, slots, n); break;
        }
        std::copy_n(block, sums, m_pending.data() + first);
    }
}

void CMeterChains::Complete(double sum, std::vector<double>& values) const
{
    values.push_back(std::sqrt(sum / m_nLength));
}

void CMeterChains::Store(const double* x, int32_t n, std::vector<double>& values)
{
    for (int32_t j = 0; j < n;) {
        // A hop's sum starts where the one before it stands, at the slot the
        // hop writes first, or from nothing at slot 0.
        if (m_nCountdown == m_nHop)
            m_dCurrent = m_nPos == 0 ? 0.0 : m_pending.back();
        const int32_t run = std::min({n - j, m_nLength - m_nPos, m_nCountdown});
        AddToPending(run);
        double* ring = m_ring.data() + m_nPos;
        double current = m_dCurrent;
        for (int32_t k = 0; k < run; ++k) {
            const double q = x[j + k] * x[j + k];
            ring[k] = q;
            current += q;
        }
        m_dCurrent = current;
        j += run;
        m_nPos += run;
        m_nCountdown -= run;
        const bool hopDone = m_nCountdown == 0;
        if (hopDone)
            m_nCountdown = m_nHop;
        if (m_nPos == m_nLength) {
            m_nPos = 0;
            for (double sum : m_pending)
                Complete(sum, values);
            m_pending.clear();
            if (hopDone)
                Complete(m_dCurrent, values);
            else
                m_dCurrent = 0.0;  // a hop that wraps sums the whole ring from slot 0
        } else if (hopDone) {
            m_pending.push_back(m_dCurrent);
        }
    }
}

void CMeterChains::Finish(std::vector<double>& values)
{
    AddToPending(m_nLength - m_nPos);
    for (double sum : m_pending)
        Complete(sum, values);
    m_pending.clear();
}
