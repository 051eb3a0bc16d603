#include "dsp/RMSMeter.h"

#include <cmath>

CRMSMeter::~CRMSMeter()
{
    Free();
}

void CRMSMeter::Free()
{
    delete[] m_pRing;
    delete[] m_pPrefix;
    m_pRing = nullptr;
    m_pPrefix = nullptr;
}

void CRMSMeter::Init(int32_t length, int32_t hop)
{
    Free();
    if (length < 1)
        length = 1;
    if (hop < 1)
        hop = 1;
    m_pRing = new double[length]();
    m_pPrefix = new double[length]();
    m_nLength = length;
    m_nHop = hop;
    m_nCountdown = hop;
    m_nPos = 0;
    m_bReady = 0;
    m_nDirty = length;
}

// The prefix before the first changed slot still holds the sums of the same
// values in the same order, so a total redone from there comes out bit for
// bit as a sum over the whole ring.
void CRMSMeter::Measure()
{
    CRMSMeter* self = this;
    MeasureAll(&self, 1);
}

void CRMSMeter::Finish(double sum)
{
    m_nDirty = m_nLength;
    m_dValue = std::sqrt(sum / m_nLength);
    m_bReady = 1;
}

namespace {

struct Chain {
    const double* ring;
    double* prefix;
    int32_t at, end;
    double sum;
};

template <int N>
void Advance(Chain* const* c, int32_t steps)
{
    const double* ring[N];
    double* prefix[N];
    double sum[N];
    for (int j = 0; j < N; ++j) {
        ring[j] = c[j]->ring + c[j]->at;
        prefix[j] = c[j]->prefix + c[j]->at;
        sum[j] = c[j]->sum;
    }
    for (int32_t s = 0; s < steps; ++s)
#pragma GCC unroll 4
        for (int j = 0; j < N; ++j) {
            sum[j] += ring[j][s];
            prefix[j][s] = sum[j];
        }
    for (int j = 0; j < N; ++j) {
        c[j]->sum = sum[j];
        c[j]->at += steps;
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
            CRMSMeter& m = *meters[base + j];
            const int32_t first = m.m_nDirty;
            chains[j] = {m.m_pRing, m.m_pPrefix, first, m.m_nLength,
                         first == 0 ? 0.0 : m.m_pPrefix[first - 1]};
        }
        for (;;) {
            Chain* active[kMax];
            int live = 0;
            int32_t steps = 0;
            for (int j = 0; j < n; ++j) {
                const int32_t left = chains[j].end - chains[j].at;
                if (left <= 0)
                    continue;
                steps = live == 0 || left < steps ? left : steps;
                active[live++] = &chains[j];
            }
            if (live == 0)
                break;
            // Groups of up to four chains run side by side.
            for (int j = 0; j < live; j += 4) {
                switch (live - j < 4 ? live - j : 4) {
                case 1: Advance<1>(active + j, steps); break;
                case 2: Advance<2>(active + j, steps); break;
                case 3: Advance<3>(active + j, steps); break;
                default: Advance<4>(active + j, steps); break;
                }
            }
        }
        for (int j = 0; j < n; ++j)
            meters[base + j]->Finish(chains[j].sum);
    }
}
