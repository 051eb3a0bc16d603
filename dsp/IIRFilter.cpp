#include "dsp/IIRFilter.h"

#include <emmintrin.h>

void CIIRFilter::Free()
{
    m_pState.reset();
    m_pDen.reset();
    m_pNum.reset();
    m_pDenIdx.reset();
    m_pNumIdx.reset();
    m_nDenTaps = m_nNumTaps = 0;
}

void CIIRFilter::ReserveState(int32_t order)
{
    if (order < 0)
        order = 0;
    if (m_pState != nullptr && m_nOrder == order)
        return;
    Free();
    m_pState = std::make_unique_for_overwrite<double[]>(order + 1);
    m_nOrder = order;
}

void CIIRFilter::Init(int32_t order, const double* den, const double* num)
{
    if (order < 0)
        order = 0;
    std::unique_ptr<double[]> state;
    if (m_pState != nullptr && m_nOrder == order)
        state = std::move(m_pState);
    Free();
    m_nOrder = order;
    const int32_t size = order + 1;
    m_pState = state != nullptr ? std::move(state) : std::make_unique_for_overwrite<double[]>(size);
    m_pDen = std::make_unique_for_overwrite<double[]>(size);
    m_pNum = std::make_unique_for_overwrite<double[]>(size);
    m_nDenTaps = m_nNumTaps = 0;
    for (int32_t k = 0; k < size; ++k) {
        m_pDen[k] = den[k];
        m_pNum[k] = num[k];
        if (den[k] != 0.0)
            ++m_nDenTaps;
        if (num[k] != 0.0)
            ++m_nNumTaps;
    }
    m_pDenIdx = std::make_unique_for_overwrite<int32_t[]>(m_nDenTaps > 0 ? m_nDenTaps : 1);
    m_pNumIdx = std::make_unique_for_overwrite<int32_t[]>(m_nNumTaps > 0 ? m_nNumTaps : 1);
    for (int32_t k = 0, d = 0, n = 0; k < size; ++k) {
        if (den[k] != 0.0)
            m_pDenIdx[d++] = k;
        if (num[k] != 0.0)
            m_pNumIdx[n++] = k;
    }
    m_bSparse = m_nDenTaps + m_nNumTaps < order ? 1 : 0;
    m_nFeedTap = m_nNumTaps > 0 ? m_pNumIdx[0] : -1;
    m_dFeed = m_nFeedTap >= 0 ? m_pNum[m_nFeedTap] : 0.0;
    m_nBackTap = m_nDenTaps >= 2 ? m_pDenIdx[1] : -1;
    m_dBack = m_nBackTap >= 0 ? m_pDen[m_nBackTap] : 0.0;
    Reset();
}

void CIIRFilter::Reset()
{
    m_dOutput = 0.0;
    for (int32_t k = 0; k <= m_nOrder && m_pState != nullptr; ++k)
        m_pState[k] = 0.0;
    m_nPos = 0;
}

void CIIRFilter::SnapshotInto(double* out) const
{
    int32_t s = 0;
    for (int32_t k = m_nPos; k <= m_nOrder; ++k)
        out[s++] = m_pState[k];
    for (int32_t k = 0; k < m_nPos; ++k)
        out[s++] = m_pState[k];
}

namespace {

constexpr int kQuadOrder = 6;

}  // namespace

bool CIIRFilter::FitsFour(const CIIRFilter* four)
{
    bool fits = true;
    for (int32_t i = 0; fits && i < 4; ++i)
        fits = four[i].m_bSparse == 0 && four[i].m_nOrder == kQuadOrder && four[i].m_nPos == 0;
    return fits;
}

// Two filters per SSE2 register: each lane does exactly the scalar
// operations of its own filter in their order, so the outputs are the same
// bits.
void CIIRFilter::ProcessFour(CIIRFilter* filters, const double* x, int32_t n, double* const* out)
{
    constexpr int N = kQuadOrder;
    __m128d b[2][N + 1], a[2][N + 1], z[2][N];
    for (int h = 0; h < 2; ++h) {
        const CIIRFilter& lo = filters[2 * h];
        const CIIRFilter& hi = filters[2 * h + 1];
        for (int k = 0; k <= N; ++k) {
            b[h][k] = _mm_set_pd(hi.m_pNum[k], lo.m_pNum[k]);
            a[h][k] = _mm_set_pd(hi.m_pDen[k], lo.m_pDen[k]);
        }
        for (int k = 0; k < N; ++k)
            z[h][k] = _mm_set_pd(hi.m_pState[k], lo.m_pState[k]);
    }
    __m128d y[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    for (int32_t i = 0; i < n; ++i) {
        const __m128d in = _mm_set1_pd(x[i]);
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            y[h] = _mm_add_pd(z[h][0], _mm_mul_pd(b[h][0], in));
#pragma GCC unroll 8
            for (int k = 1; k < N; ++k)
                z[h][k - 1] = _mm_add_pd(
                    z[h][k], _mm_sub_pd(_mm_mul_pd(b[h][k], in), _mm_mul_pd(a[h][k], y[h])));
            z[h][N - 1] = _mm_sub_pd(_mm_mul_pd(b[h][N], in), _mm_mul_pd(a[h][N], y[h]));
        }
        _mm_store_sd(out[0] + i, y[0]);
        _mm_storeh_pd(out[1] + i, y[0]);
        _mm_store_sd(out[2] + i, y[1]);
        _mm_storeh_pd(out[3] + i, y[1]);
    }
    if (n == 0)
        return;
    for (int h = 0; h < 2; ++h) {
        CIIRFilter& lo = filters[2 * h];
        CIIRFilter& hi = filters[2 * h + 1];
        for (int k = 0; k < N; ++k) {
            _mm_store_sd(lo.m_pState.get() + k, z[h][k]);
            _mm_storeh_pd(hi.m_pState.get() + k, z[h][k]);
        }
        _mm_store_sd(lo.m_pState.get() + N, y[h]);
        _mm_storeh_pd(hi.m_pState.get() + N, y[h]);
        _mm_store_sd(&lo.m_dOutput, y[h]);
        _mm_storeh_pd(&hi.m_dOutput, y[h]);
    }
}
