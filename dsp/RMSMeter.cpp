/*
 * Turns a ring of squared inputs into RMS values. Each sum resumes at the first slot written since
 * the last one, from a saved sum of the slots before it, and saves the same for its successor on
 * the way. Single and grouped measurements share one loop, so both give the same bits.
 */
#include "dsp/RMSMeter.h"

#include <cmath>

void CRMSMeter::Free()
{
    m_pRing.reset();
}

void CRMSMeter::Init(int32_t length, int32_t hop)
{
    Free();
    if (length < 1)
        length = 1;
    if (hop < 1)
        hop = 1;
    // The zeroed ring counts as silence until it fills: with length 4, two inputs of 1 give sqrt(2
    // / 4).
    m_pRing = std::make_unique<double[]>(length);
    m_nLength = length;
    m_nHop = hop;
    m_nCountdown = hop;
    m_nPos = 0;
    m_bReady = 0;
    m_nDirty = length;
    m_dPrefix = 0.0;
    m_dTotal = 0.0;
}

void CRMSMeter::Measure()
{
    CRMSMeter* self = this;
    MeasureAll(&self, 1);
}

void CRMSMeter::Finish(double sum)
{
    // The length lies past every slot, so it marks the ring as unchanged until a store lowers it.
    m_nDirty = m_nLength;
    m_dTotal = sum;
    m_dValue = std::sqrt(sum / m_nLength);
    m_bReady = 1;
}

namespace {

struct Chain {
    const double* ring;
    int32_t at, mark, end;
    double sum, marked;
};

// Adds `steps` slots to N independent sums side by side; each keeps its own slot order, so its
// rounding matches a lone run.
template <int N>
void Advance(Chain* const* c, int32_t steps)
{
    const double* ring[N];
    double sum[N];
    for (int j = 0; j < N; ++j) {
        ring[j] = c[j]->ring + c[j]->at;
        sum[j] = c[j]->sum;
    }
    for (int32_t s = 0; s < steps; ++s)
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j)
            sum[j] += ring[j][s];
    for (int j = 0; j < N; ++j) {
        c[j]->sum = sum[j];
        c[j]->at += steps;
        if (c[j]->at == c[j]->mark)
            c[j]->marked = sum[j];
    }
}

}  // namespace

void CRMSMeter::MeasureAll(CRMSMeter* const* meters, int count)
{
    constexpr int kMax = 8;
    Chain chains[kMax];
    for (int base = 0; base < count; base += kMax) {
        const int n = count - base < kMax ? count - base : kMax;
        for (int j = 0; j < n; ++j) {
            const CRMSMeter& m = *meters[base + j];
            // Writes since the last sum started at its m_nPos and ran on,
            // wrapping to slot 0 or not: the first changed slot is either.
            const int32_t first = m.m_nDirty;
            const double start = first == 0 || first == m.m_nLength ? 0.0 : m.m_dPrefix;
            // The mark is where the next writes begin. Length 8, hop 3: the second value starts at
            // slot 3 from the sum of slots 0 to 2, saves its sum on reaching 6, then adds 6 and 7.
            chains[j] = {m.m_pRing.get(), first, m.m_nPos > first ? m.m_nPos : -1, m.m_nLength,
                         start, m.m_dPrefix};
        }
        for (;;) {
            Chain* active[kMax];
            int live = 0;
            int32_t steps = 0;
            for (int j = 0; j < n; ++j) {
                const Chain& c = chains[j];
                const int32_t stop = c.at < c.mark ? c.mark : c.end;
                if (stop - c.at <= 0)
                    continue;
                // The shortest distance left sets the step, so no chain runs past its mark or end.
                steps = live == 0 || stop - c.at < steps ? stop - c.at : steps;
                active[live++] = &chains[j];
            }
            if (live == 0)
                break;
            for (int j = 0; j < live; j += 4) {
                switch (live - j < 4 ? live - j : 4) {
                case 1: Advance<1>(active + j, steps); break;
                case 2: Advance<2>(active + j, steps); break;
                case 3: Advance<3>(active + j, steps); break;
                default: Advance<4>(active + j, steps); break;
                }
            }
        }
        for (int j = 0; j < n; ++j) {
            CRMSMeter& m = *meters[base + j];
            if (m.m_nDirty == m.m_nLength) {  // nothing written: same total
                m.Finish(m.m_dTotal);
                continue;
            }
            m.m_dPrefix = chains[j].marked;
            m.Finish(chains[j].sum);
        }
    }
}
