// The score sums of a comb history at a cycle: for each resonator, the
// fourth powers of its first slots added in slot order, one lane's chain
// per resonator. Several groups go side by side, so that their chains
// overlap; they all read slot s from the same row. Once a lane's score has
// ended, the lane adds nothing: a masked add, or +0.0 where the path has no
// masks, which leaves any sum of fourth powers as it was.
#include <emmintrin.h>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define CADENZ_WIDE_PATHS 1
#endif

#include <algorithm>
#include <numeric>

#include "dsp/CombHistory.h"

namespace {

constexpr int kLanes = CCombHistory::kLanes;

// A block of groups side by side over rows [row, row + n) of their rings,
// slots [slot, slot + n) of their lines: ring[q] and lengths[q] are group
// q's ring and its resonators' score lengths, acc[q] its eight sums.
struct RowBlock {
    const double* const* ring;
    const int32_t* const* lengths;
    double* const* acc;
    int32_t row;
    int32_t slot;
    int32_t n;
};

// N groups, four registers of two lanes each; Masked: some lanes' scores
// may end in the rows.
template <int N, bool Masked>
void AddRowsSse2(const RowBlock& b)
{
    __m128d a[N][4];
    __m128i len[N][2];
    const double* p[N];
    for (int q = 0; q < N; ++q) {
        p[q] = b.ring[q] + static_cast<std::size_t>(b.row) * kLanes;
        for (int h = 0; h < 4; ++h)
            a[q][h] = _mm_loadu_pd(b.acc[q] + 2 * h);
        for (int half = 0; half < 2; ++half)
            len[q][half] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b.lengths[q] + 4 * half));
    }
    for (int32_t r = 0; r < b.n; ++r) {
        const __m128i s = _mm_set1_epi32(b.slot + r);
        const std::size_t at = static_cast<std::size_t>(r) * kLanes;
#pragma GCC unroll 8
        for (int q = 0; q < N; ++q) {
#pragma GCC unroll 2
            for (int half = 0; half < 2; ++half) {
                const __m128i on = _mm_cmpgt_epi32(len[q][half], s);
                const __m128d lanes[2] = {_mm_castsi128_pd(_mm_unpacklo_epi32(on, on)),
                                          _mm_castsi128_pd(_mm_unpackhi_epi32(on, on))};
#pragma GCC unroll 2
                for (int k = 0; k < 2; ++k) {
                    const int h = 2 * half + k;
                    __m128d x = _mm_loadu_pd(p[q] + at + 2 * h);
                    x = _mm_mul_pd(x, x);
                    x = _mm_mul_pd(x, x);
                    a[q][h] = _mm_add_pd(a[q][h], Masked ? _mm_and_pd(x, lanes[k]) : x);
                }
            }
        }
    }
    for (int q = 0; q < N; ++q)
        for (int h = 0; h < 4; ++h)
            _mm_storeu_pd(b.acc[q] + 2 * h, a[q][h]);
}

struct Sse2Kernels {
    // Groups side by side: eight registers of sums in flight.
    static constexpr int kGroups = 2;
    template <bool Masked>
    static void Add(int groups, const RowBlock& b)
    {
        if (groups == 2)
            AddRowsSse2<2, Masked>(b);
        else
            AddRowsSse2<1, Masked>(b);
    }
};

#ifdef CADENZ_WIDE_PATHS
// N groups, two registers of four lanes each.
template <int N, bool Masked>
__attribute__((target("avx2"))) void AddRowsAvx2(const RowBlock& b)
{
    __m256d a[N][2];
    __m256i len[N];
    const double* p[N];
    for (int q = 0; q < N; ++q) {
        p[q] = b.ring[q] + static_cast<std::size_t>(b.row) * kLanes;
        for (int h = 0; h < 2; ++h)
            a[q][h] = _mm256_loadu_pd(b.acc[q] + 4 * h);
        len[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.lengths[q]));
    }
    for (int32_t r = 0; r < b.n; ++r) {
        const __m256i s = _mm256_set1_epi32(b.slot + r);
        const std::size_t at = static_cast<std::size_t>(r) * kLanes;
#pragma GCC unroll 8
        for (int q = 0; q < N; ++q) {
            const __m256i on = _mm256_cmpgt_epi32(len[q], s);
            const __m256d lanes[2] = {_mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(on))),
                                      _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm256_extracti128_si256(on, 1)))};
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                __m256d x = _mm256_loadu_pd(p[q] + at + 4 * h);
                x = _mm256_mul_pd(x, x);
                x = _mm256_mul_pd(x, x);
                a[q][h] = _mm256_add_pd(a[q][h], Masked ? _mm256_and_pd(x, lanes[h]) : x);
            }
        }
    }
    for (int q = 0; q < N; ++q)
        for (int h = 0; h < 2; ++h)
            _mm256_storeu_pd(b.acc[q] + 4 * h, a[q][h]);
}

struct Avx2Kernels {
    static constexpr int kGroups = 4;
    template <bool Masked>
    static void Add(int groups, const RowBlock& b)
    {
        switch (groups) {
        case 4: AddRowsAvx2<4, Masked>(b); break;
        case 3: AddRowsAvx2<3, Masked>(b); break;
        case 2: AddRowsAvx2<2, Masked>(b); break;
        default: AddRowsAvx2<1, Masked>(b); break;
        }
    }
};

// N groups, one register of eight lanes each.
template <int N, bool Masked>
__attribute__((target("avx512f,avx512vl"))) void AddRowsAvx512(const RowBlock& b)
{
    __m512d a[N];
    __m256i len[N];
    const double* p[N];
    for (int q = 0; q < N; ++q) {
        p[q] = b.ring[q] + static_cast<std::size_t>(b.row) * kLanes;
        a[q] = _mm512_loadu_pd(b.acc[q]);
        len[q] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b.lengths[q]));
    }
    for (int32_t r = 0; r < b.n; ++r) {
        const __m256i s = _mm256_set1_epi32(b.slot + r);
        const std::size_t at = static_cast<std::size_t>(r) * kLanes;
#pragma GCC unroll 8
        for (int q = 0; q < N; ++q) {
            __m512d x = _mm512_loadu_pd(p[q] + at);
            x = _mm512_mul_pd(x, x);
            x = _mm512_mul_pd(x, x);
            if (Masked)
                a[q] = _mm512_mask_add_pd(a[q], _mm256_cmpgt_epi32_mask(len[q], s), a[q], x);
            else
                a[q] = _mm512_add_pd(a[q], x);
        }
    }
    for (int q = 0; q < N; ++q)
        _mm512_storeu_pd(b.acc[q], a[q]);
}

struct Avx512Kernels {
    static constexpr int kGroups = 8;
    template <bool Masked>
    static void Add(int groups, const RowBlock& b)
    {
        switch (groups) {
        case 8: AddRowsAvx512<8, Masked>(b); break;
        case 7: AddRowsAvx512<7, Masked>(b); break;
        case 6: AddRowsAvx512<6, Masked>(b); break;
        case 5: AddRowsAvx512<5, Masked>(b); break;
        case 4: AddRowsAvx512<4, Masked>(b); break;
        case 3: AddRowsAvx512<3, Masked>(b); break;
        case 2: AddRowsAvx512<2, Masked>(b); break;
        default: AddRowsAvx512<1, Masked>(b); break;
        }
    }
};
#endif

// A stretch of fewer rows than this costs more to set up than an ended
// group adds by staying in it.
constexpr int32_t kShortestStretch = 16;

}  // namespace

template <class Kernels>
void CCombHistory::SumsOn(double* raw) const
{
    constexpr int kGroups = Kernels::kGroups;
    const auto start = static_cast<int32_t>(m_nSteps % m_nRing);
    // Blocks of about equal size: a block of one group would be a single
    // chain, each addition waiting on the one before.
    const int32_t blocks = (m_nGroups + kGroups - 1) / kGroups;
    for (int32_t b = 0, g0 = 0; b < blocks; ++b) {
        const int count = std::min(kGroups, static_cast<int>((m_nGroups - g0) / (blocks - b)));
        // The block's groups by where their scores end, the first to end
        // first, so that each stretch of rows drops those ended.
        int order[kGroups];
        std::iota(order, order + count, 0);
        for (int q = 1; q < count; ++q)
            for (int k = q; k > 0 && m_longest[g0 + order[k]] < m_longest[g0 + order[k - 1]]; --k)
                std::swap(order[k], order[k - 1]);
        const double* ring[kGroups];
        const int32_t* lengths[kGroups];
        double* acc[kGroups];
        for (int q = 0; q < count; ++q) {
            const int32_t g = g0 + order[q];
            ring[q] = Ring(g);
            lengths[q] = m_scoreLength.data() + static_cast<std::size_t>(g) * kLanes;
            acc[q] = m_sums.data() + static_cast<std::size_t>(g) * kLanes;
            std::fill_n(acc[q], kLanes, 0.0);
        }
        int first = 0;
        int32_t slot = 0;
        while (first < count) {
            int last = first;
            while (last + 1 < count && m_longest[g0 + order[last]] - slot < kShortestStretch)
                ++last;
            const int32_t end = m_longest[g0 + order[last]];
            // Below `live` no lane of the stretch's groups has ended.
            int32_t live = end;
            for (int q = first; q < count; ++q)
                live = std::min(live, m_shortest[g0 + order[q]]);
            // The stretch in runs that do not pass the ring's end.
            while (slot < end) {
                int32_t row = start + slot;
                if (row >= m_nRing)
                    row -= m_nRing;
                const bool masked = slot >= live;
                const int32_t n = std::min({masked ? end - slot : live - slot, m_nRing - row});
                const RowBlock rows{ring + first, lengths + first, acc + first, row, slot, n};
                if (masked)
                    Kernels::template Add<true>(count - first, rows);
                else
                    Kernels::template Add<false>(count - first, rows);
                slot += n;
            }
            while (first < count && m_longest[g0 + order[first]] <= slot)
                ++first;
        }
        g0 += count;
    }
    std::copy_n(m_sums.data(), m_nCount, raw);
}

void CCombHistory::FourthPowerSums(double* raw) const
{
#ifdef CADENZ_WIDE_PATHS
    if (m_path == ESimdPath::Avx512) {
        SumsOn<Avx512Kernels>(raw);
        return;
    }
    if (m_path == ESimdPath::Avx2) {
        SumsOn<Avx2Kernels>(raw);
        return;
    }
#endif
    SumsOn<Sse2Kernels>(raw);
}
