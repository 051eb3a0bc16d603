/*
 * Sets up the filters that the header's per-sample steps run, and steps four dense ones at once
 * over a block. Init copies the coefficients, lists the nonzero taps and chooses the dense or
 * sparse step; it must come before any processing, since ReserveState leaves the line's values
 * unset. ProcessFour, allowed where FitsFour agrees, gathers four filters into lanes, runs an SSE2
 * or AVX2 kernel and scatters the lines back, so block and single steps can follow each other.
 */
#include "dsp/IIRFilter.h"

#include <emmintrin.h>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
// Elsewhere the AVX2 kernel is not built and ProcessFour runs SSE2 whatever path it is given.
#define CADENZ_WIDE_PATHS 1
#endif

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
    // Free leaves m_nOrder as it was, so a matching order alone does not prove that a line exists.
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
    // A reserved line of the right size is moved out before Free, which would release it and lose
    // its place beside the bank's other lines.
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
    // A comb of order 100 with den nonzero at 0 and 100 and num at 0 has 3 taps, fewer than 100,
    // and is sparse; an order 6 filter with all 14 coefficients nonzero is dense.
    m_bSparse = m_nDenTaps + m_nNumTaps < order ? 1 : 0;
    m_nFeedTap = m_nNumTaps > 0 ? m_pNumIdx[0] : -1;
    m_dFeed = m_nFeedTap >= 0 ? m_pNum[m_nFeedTap] : 0.0;
    // Entry 0 of the list is den[0], the implied 1 on the output itself, so the feedback tap is
    // entry 1.
    m_nBackTap = m_nDenTaps >= 2 ? m_pDenIdx[1] : -1;
    m_dBack = m_nBackTap >= 0 ? m_pDen[m_nBackTap] : 0.0;
    // Needed for correctness, as the line is allocated without being cleared.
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
    // With order 3 and position 2 the slots are copied as 2, 3, 0, 1.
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
    // ProcessFour reads slots by plain index, which is the line's order only at position 0; the
    // dense step never moves it from there.
    for (int32_t i = 0; fits && i < 4; ++i)
        fits = four[i].m_bSparse == 0 && four[i].m_nOrder == kQuadOrder && four[i].m_nPos == 0;
    return fits;
}

namespace {

// The four filters' coefficients and lines, filter i at [.][i], as the
// kernels load them into registers.
struct FourLines {
    // z leaves out slot N: the dense step writes the newest output there but never reads it back.
    double b[kQuadOrder + 1][4], a[kQuadOrder + 1][4], z[kQuadOrder][4];
};

// Two filters per SSE2 register: each lane does exactly the scalar
// operations of its own filter in their order, so the outputs are the same
// bits. Returns the last outputs (the lines' newest slot) in y.
void RunFourSse2(FourLines& f, const double* x, int32_t n, double* const* out, double* last)
{
    constexpr int N = kQuadOrder;
    __m128d b[2][N + 1], a[2][N + 1], z[2][N];
    // Register h holds filters 2h and 2h + 1, so h = 1 carries filters 2 and 3.
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k <= N; ++k) {
            b[h][k] = _mm_loadu_pd(&f.b[k][2 * h]);
            a[h][k] = _mm_loadu_pd(&f.a[k][2 * h]);
        }
        for (int k = 0; k < N; ++k)
            z[h][k] = _mm_loadu_pd(&f.z[k][2 * h]);
    }
    __m128d y[2] = {_mm_setzero_pd(), _mm_setzero_pd()};
    for (int32_t i = 0; i < n; ++i) {
        const __m128d in = _mm_set1_pd(x[i]);
#pragma GCC unroll 2
        for (int h = 0; h < 2; ++h) {
            y[h] = _mm_add_pd(z[h][0], _mm_mul_pd(b[h][0], in));
#pragma GCC unroll 8
            // Ascending k reads z[k] before the next turn overwrites it. The difference is formed
            // before z[k] is added, as in ShiftDense; another grouping would round differently.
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
    for (int h = 0; h < 2; ++h) {
        for (int k = 0; k < N; ++k)
            _mm_storeu_pd(&f.z[k][2 * h], z[h][k]);
        _mm_storeu_pd(last + 2 * h, y[h]);
    }
}

#ifdef CADENZ_WIDE_PATHS
// The same with all four filters in one AVX register: the lanes' operations
// are the SSE2 ones, half the instructions.
__attribute__((target("avx2"))) void RunFourAvx2(FourLines& f, const double* x, int32_t n,
                                                  double* const* out, double* last)
{
    constexpr int N = kQuadOrder;
    __m256d b[N + 1], a[N + 1], z[N];
    for (int k = 0; k <= N; ++k) {
        b[k] = _mm256_loadu_pd(f.b[k]);
        a[k] = _mm256_loadu_pd(f.a[k]);
    }
    for (int k = 0; k < N; ++k)
        z[k] = _mm256_loadu_pd(f.z[k]);
    __m256d y = _mm256_setzero_pd();
    for (int32_t i = 0; i < n; ++i) {
        const __m256d in = _mm256_broadcast_sd(x + i);
        // A fused multiply-add would round once instead of twice and break the match with the SSE2
        // bits; the avx2 target does not itself enable FMA.
        y = _mm256_add_pd(z[0], _mm256_mul_pd(b[0], in));
#pragma GCC unroll 8
        for (int k = 1; k < N; ++k)
            z[k - 1] = _mm256_add_pd(z[k], _mm256_sub_pd(_mm256_mul_pd(b[k], in), _mm256_mul_pd(a[k], y)));
        z[N - 1] = _mm256_sub_pd(_mm256_mul_pd(b[N], in), _mm256_mul_pd(a[N], y));
        const __m128d lo = _mm256_castpd256_pd128(y);
        const __m128d hi = _mm256_extractf128_pd(y, 1);
        _mm_store_sd(out[0] + i, lo);
        _mm_storeh_pd(out[1] + i, lo);
        _mm_store_sd(out[2] + i, hi);
        _mm_storeh_pd(out[3] + i, hi);
    }
    for (int k = 0; k < N; ++k)
        _mm256_storeu_pd(f.z[k], z[k]);
    _mm256_storeu_pd(last, y);
}
#endif

}  // namespace

void CIIRFilter::ProcessFour(CIIRFilter* filters, const double* x, int32_t n, double* const* out,
                             ESimdPath path)
{
    constexpr int N = kQuadOrder;
    // With no steps the kernel's y would still be zero and would replace each filter's last
    // output.
    if (n <= 0)
        return;
    FourLines f;
    for (int i = 0; i < 4; ++i) {
        const CIIRFilter& filter = filters[i];
        for (int k = 0; k <= N; ++k) {
            f.b[k][i] = filter.m_pNum[k];
            f.a[k][i] = filter.m_pDen[k];
        }
        for (int k = 0; k < N; ++k)
            f.z[k][i] = filter.m_pState[k];
    }
    double last[4];
#ifdef CADENZ_WIDE_PATHS
    // Avx512 takes this kernel too, since four doubles fill just one AVX register. The CPU is not
    // checked here, so the caller must pass a path it can run.
    if (path != ESimdPath::Generic)
        RunFourAvx2(f, x, n, out, last);
    else
#endif
        RunFourSse2(f, x, n, out, last);
    (void)path;
    for (int i = 0; i < 4; ++i) {
        CIIRFilter& filter = filters[i];
        for (int k = 0; k < N; ++k)
            filter.m_pState[k] = f.z[k][i];
        // Slot N and m_dOutput both get the newest output, as after ShiftDense, so Output and
        // SnapshotInto read the same as after single steps.
        filter.m_pState[N] = last[i];
        filter.m_dOutput = last[i];
    }
}
