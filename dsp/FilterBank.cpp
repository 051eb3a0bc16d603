#include "dsp/FilterBank.h"

#include <emmintrin.h>

CFilterBank::~CFilterBank()
{
    Free();
}

void CFilterBank::Free()
{
    delete[] m_pFilters;
    m_pFilters = nullptr;
    m_nCount = 0;
}

void CFilterBank::Create(int32_t count, int32_t order, const double* const* den,
                         const double* const* num)
{
    Free();
    if (count <= 0)
        return;
    m_pFilters = new CIIRFilter[count];
    m_nCount = count;
    for (int32_t i = 0; i < count; ++i)
        m_pFilters[i].ReserveState(order);
    for (int32_t i = 0; i < count; ++i)
        m_pFilters[i].Init(order, den[i], num[i]);
}

namespace {

constexpr int kQuadOrder = 6;

// Four dense sixth-order filters stepped side by side, two per SSE2
// register: each lane does exactly the scalar operations of its own filter
// in their order, so the outputs are the same bits.
void ProcessQuad(CIIRFilter* filters, const double* x, int32_t n, double* const* out)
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
            _mm_store_sd(lo.m_pState + k, z[h][k]);
            _mm_storeh_pd(hi.m_pState + k, z[h][k]);
        }
        _mm_store_sd(lo.m_pState + N, y[h]);
        _mm_storeh_pd(hi.m_pState + N, y[h]);
        _mm_store_sd(&lo.m_dOutput, y[h]);
        _mm_storeh_pd(&hi.m_dOutput, y[h]);
    }
}

}  // namespace

void CFilterBank::ProcessBlock(const double* x, int32_t n, double* const* out)
{
    bool quad = m_nCount == 4;
    for (int32_t i = 0; quad && i < 4; ++i)
        quad = m_pFilters[i].m_bSparse == 0 && m_pFilters[i].m_nOrder == kQuadOrder &&
               m_pFilters[i].m_nPos == 0;
    if (quad) {
        ProcessQuad(m_pFilters, x, n, out);
        return;
    }
    for (int32_t j = 0; j < n; ++j) {
        Process(x[j]);
        for (int32_t i = 0; i < m_nCount; ++i)
            out[i][j] = m_pFilters[i].m_dOutput;
    }
}
