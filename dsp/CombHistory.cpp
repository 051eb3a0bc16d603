/*
 * Runs a band's comb resonators on a ring of rows: a step reads the row for now, adds the feed,
 * and writes each resonator's feedback term to the row its tap lies ahead, where a later step
 * picks it up. Init copies taps and coefficients out of the bank and sizes the ring, so it must
 * come before Step and the line readers. Fits tells beforehand whether a bank has the shape this
 * relies on. The step count modulo the ring length ties writers to readers, and the row layout is
 * the same on each vector path.
 */
#include "dsp/CombHistory.h"

#include <emmintrin.h>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define CADENZ_WIDE_PATHS 1
#endif

#include <algorithm>
#include <stdexcept>

bool CCombHistory::Fits(const CFilterBank& bank, const int32_t* scoreLength)
{
    for (int32_t i = 0; i < bank.Count(); ++i) {
        const CIIRFilter& f = bank.Filter(i);
        const bool feedAtZero = f.NumTaps() == 1 && f.NumIdx(0) == 0;
        const bool oneBack = f.DenTaps() == 1 || (f.DenTaps() == 2 && f.DenIdx(1) >= 1);
        const int32_t readable = f.DenTaps() == 2 ? f.DenIdx(1) : f.Order();
        // A filter whose position has moved is refused because Init starts the history from zeros
        // and copies no line contents.
        if (!f.Sparse() || !feedAtZero || !oneBack || f.Pos() != 0 || scoreLength[i] > readable)
            return false;
    }
    return bank.Count() > 0;
}

void CCombHistory::Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t ringSteps)
{
    m_nCount = bank.Count();
    // Rounded up to whole groups: 20 resonators make 3 groups, 24 lanes, and the 4 spare lanes
    // keep tap 0.
    m_nGroups = (m_nCount + kLanes - 1) / kLanes;
    m_nRing = ringSteps;
    m_nSteps = 0;
    m_nLongestTap = 0;
    const std::size_t padded = static_cast<std::size_t>(m_nGroups) * kLanes;
    m_tap.assign(padded, 0);
    m_feed.assign(padded, 0.0);
    m_back.assign(padded, 0.0);
    m_scoreLength.assign(padded, 0);
    const int32_t fed = bank.Fed();
    for (int32_t i = 0; i < m_nCount; ++i) {
        const CIIRFilter& f = bank.Filter(i);
        m_scoreLength[i] = scoreLength[i];
        m_feed[i] = f.Num(0);
        // Lanes left at tap 0 are skipped by both forms of the step, so their rows stay zero and
        // their sums come out zero.
        if (i < fed && f.DenTaps() == 2) {
            m_tap[i] = f.DenIdx(1);
            m_back[i] = f.Den(m_tap[i]);
            m_nLongestTap = std::max(m_nLongestTap, m_tap[i]);
        }
    }
    // The scatter's row offsets are 32-bit.
    m_path = m_nRing < (1 << 27) ? ChosenSimdPath() : ESimdPath::Generic;
    // With the ring longer than each tap, a step never writes the row it reads, and one
    // subtraction is enough to wrap. A ring length of 0, which the modulo could not take, is
    // refused here too.
    if (m_nRing <= m_nLongestTap)
        throw std::invalid_argument("a resonators' history shorter than its taps");
    m_shortest.assign(static_cast<std::size_t>(m_nGroups), 0);
    m_longest.assign(static_cast<std::size_t>(m_nGroups), 0);
    for (int32_t g = 0; g < m_nGroups; ++g) {
        const int32_t first = g * kLanes;
        const int32_t* lengths = m_scoreLength.data() + first;
        // The padding lanes of a short last group end at once, and are
        // never read.
        m_shortest[g] = *std::min_element(lengths, lengths + std::min(kLanes, m_nCount - first));
        m_longest[g] = *std::max_element(lengths, lengths + kLanes);
    }
    // Zeros stand for the empty lines: a resonator with tap T reads T rows before its own first
    // write comes round.
    m_rows.assign(static_cast<std::size_t>(m_nGroups) * m_nRing * kLanes, 0.0);
    m_sums.assign(static_cast<std::size_t>(m_nGroups) * kLanes, 0.0);
}

#ifdef CADENZ_WIDE_PATHS
// A group's eight resonators in one register: the same two products and two
// differences per lane; the lanes' rows differ, so the values are scattered,
// and the lanes of unfed resonators (tap 0) are left alone.
__attribute__((target("avx512f,avx512vl"))) void CCombHistory::StepAvx512(double x)
{
    const auto now = static_cast<int32_t>(m_nSteps % m_nRing);
    const __m512d in = _mm512_set1_pd(x);
    const __m512d zero = _mm512_setzero_pd();
    const __m256i ring = _mm256_set1_epi32(m_nRing);
    const __m256i nowRow = _mm256_set1_epi32(now);
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    for (int32_t g = 0; g < m_nGroups; ++g) {
        double* rows = m_rows.data() + static_cast<std::size_t>(g) * m_nRing * kLanes;
        const __m512d held = _mm512_loadu_pd(rows + static_cast<std::size_t>(now) * kLanes);
        const __m256i tap = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(m_tap.data() + g * kLanes));
        const __mmask8 fed = _mm256_cmpneq_epi32_mask(tap, _mm256_setzero_si256());
        const __m512d y = _mm512_add_pd(held, _mm512_mul_pd(_mm512_loadu_pd(m_feed.data() + g * kLanes), in));
        const __m512d out = _mm512_sub_pd(zero, _mm512_mul_pd(_mm512_loadu_pd(m_back.data() + g * kLanes), y));
        __m256i row = _mm256_add_epi32(nowRow, tap);
        row = _mm256_mask_sub_epi32(row, _mm256_cmpge_epi32_mask(row, ring), row, ring);
        // The index counts doubles from the group's ring start: row 3, lane 5 gives 29.
        const __m256i index = _mm256_add_epi32(_mm256_slli_epi32(row, 3), lane);
        _mm512_mask_i32scatter_pd(rows, fed, index, out, 8);
    }
    ++m_nSteps;
}
#endif

void CCombHistory::Step(double x)
{
#ifdef CADENZ_WIDE_PATHS
    if (m_path == ESimdPath::Avx512) {
        StepAvx512(x);
        return;
    }
#endif
    const int64_t n = m_nSteps;
    // Every tap is below the ring's length: row n + T is at most one wrap
    // past row n, found without a division per resonator.
    const auto now = static_cast<int32_t>(n % m_nRing);
    for (int32_t g = 0; g < m_nGroups; ++g) {
        double* ring = m_rows.data() + static_cast<std::size_t>(g) * m_nRing * kLanes;
        // Row n holds, for each resonator, what step n - T took off the slot
        // it outputs now (zeroed before; a step before the first left 0).
        const double* held = ring + static_cast<std::size_t>(now) * kLanes;
        for (int j = 0; j < kLanes; ++j) {
            const int32_t i = g * kLanes + j;
            const int32_t tap = m_tap[i];
            if (tap == 0)
                continue;
            const double y = held[j] + m_feed[i] * x;
            int32_t row = now + tap;
            if (row >= m_nRing)
                row -= m_nRing;
            // With a ring of 10 and tap 4, step 8 writes row 2, which step 12 reads. Subtracting
            // from 0.0 instead of negating makes a zero product +0, as taking it off a zeroed slot
            // would.
            ring[static_cast<std::size_t>(row) * kLanes + j] = 0.0 - m_back[i] * y;
        }
    }
    ++m_nSteps;
}

void CCombHistory::LineInto(int32_t i, int64_t steps, int32_t n, double* acc) const
{
    const double* ring = Ring(i / kLanes) + i % kLanes;
    auto row = static_cast<int32_t>(steps % m_nRing);
    for (int32_t s = 0; s < n;) {
        // With a ring of 10, steps 8 and n 5, the first run covers rows 8 and 9, the second rows 0
        // to 2.
        const int32_t run = std::min(n - s, m_nRing - row);
        const double* x = ring + static_cast<std::size_t>(row) * kLanes;
        for (int32_t k = 0; k < run; ++k)
            acc[s + k] += x[static_cast<std::size_t>(k) * kLanes];
        s += run;
        row = 0;
    }
}

void CCombHistory::UsePath(ESimdPath path)
{
    // A refused path leaves the current one in place without notice. Switching between steps keeps
    // the history, and Avx2 changes only the sums, as Step has no form for it.
    if (CpuRuns(path) && m_nRing < (1 << 27))
        m_path = path;
}
