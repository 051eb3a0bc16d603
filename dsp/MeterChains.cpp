#include "dsp/MeterChains.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define CADENZ_WIDE_PATHS 1
#endif

namespace {

// The squares of x[0..n-1] into ring[0..n-1], each added in order to
// *current, as one chain. With the pending sums' passes (below) it runs in
// the same loop, so that its chain overlaps theirs.
inline void StoreSquares(double* ring, const double* x, int32_t n, double* current)
{
    double sum = *current;
    for (int32_t k = 0; k < n; ++k) {
        const double q = x[k] * x[k];
        ring[k] = q;
        sum += q;
    }
    *current = sum;
}

// Adds slots[0..n-1], in order, to each of 2 * Regs sums: every lane is a
// chain of its own, so the chains overlap instead of waiting on each other.
// With `x`, each slot is then overwritten by the square of x[k], added to
// *current (StoreSquares).
template <int Regs>
struct Sse2Run {
    static void Add(double* sums, double* slots, int32_t n, const double* x, double* current)
    {
        __m128d acc[Regs];
        for (int r = 0; r < Regs; ++r)
            acc[r] = _mm_loadu_pd(sums + 2 * r);
        if (x == nullptr) {
            for (int32_t k = 0; k < n; ++k) {
                const __m128d v = _mm_set1_pd(slots[k]);
#pragma GCC unroll 16
                for (int r = 0; r < Regs; ++r)
                    acc[r] = _mm_add_pd(acc[r], v);
            }
        } else {
            double sum = *current;
            for (int32_t k = 0; k < n; ++k) {
                const __m128d v = _mm_set1_pd(slots[k]);
#pragma GCC unroll 16
                for (int r = 0; r < Regs; ++r)
                    acc[r] = _mm_add_pd(acc[r], v);
                const double q = x[k] * x[k];
                slots[k] = q;
                sum += q;
            }
            *current = sum;
        }
        for (int r = 0; r < Regs; ++r)
            _mm_storeu_pd(sums + 2 * r, acc[r]);
    }
};

// Dispatches a pass of `regs` registers to Run<regs>.
template <template <int> class Run>
void ForRegs(int regs, double* sums, double* slots, int32_t n, const double* x, double* current)
{
    switch (regs) {
    case 1: Run<1>::Add(sums, slots, n, x, current); break;
    case 2: Run<2>::Add(sums, slots, n, x, current); break;
    case 3: Run<3>::Add(sums, slots, n, x, current); break;
    case 4: Run<4>::Add(sums, slots, n, x, current); break;
    case 5: Run<5>::Add(sums, slots, n, x, current); break;
    case 6: Run<6>::Add(sums, slots, n, x, current); break;
    case 7: Run<7>::Add(sums, slots, n, x, current); break;
    case 8: Run<8>::Add(sums, slots, n, x, current); break;
    case 9: Run<9>::Add(sums, slots, n, x, current); break;
    case 10: Run<10>::Add(sums, slots, n, x, current); break;
    case 11: Run<11>::Add(sums, slots, n, x, current); break;
    case 12: Run<12>::Add(sums, slots, n, x, current); break;
    case 13: Run<13>::Add(sums, slots, n, x, current); break;
    case 14: Run<14>::Add(sums, slots, n, x, current); break;
    case 15: Run<15>::Add(sums, slots, n, x, current); break;
    default: Run<16>::Add(sums, slots, n, x, current); break;
    }
}

// Adds slots[0..n-1] to each of `count` sums, passes of up to 16 registers
// of `Lanes` sums; a count short of whole registers takes spare lanes along.
// With `x`, the last pass also stores the squares (StoreSquares), after
// every other pass has read the slots.
template <int Lanes, template <int> class Run>
void AddToSums(double* pending, std::size_t count, double* slots, int32_t n, const double* x,
               double* current)
{
    constexpr int kMaxRegs = 16;
    constexpr std::size_t kPass = Lanes * kMaxRegs;
    if (count == 0) {
        if (x != nullptr)
            StoreSquares(slots, x, n, current);
        return;
    }
    const std::size_t lastFirst = (count - 1) / kPass * kPass;
    for (std::size_t first = 0; first <= lastFirst; first += kPass) {
        const std::size_t sums = std::min<std::size_t>(count - first, kPass);
        double block[kPass]{};  // all of it set: the compiler cannot see that the fill covers the lanes read
        std::copy_n(pending + first, sums, block);
        const int regs = static_cast<int>((sums + Lanes - 1) / Lanes);
        std::fill(block + sums, block + regs * Lanes, 0.0);
        const bool last = first == lastFirst;
        ForRegs<Run>(regs, block, slots, n, last ? x : nullptr, current);
        std::copy_n(block, sums, pending + first);
    }
}

#ifdef CADENZ_WIDE_PATHS
// The same chains four and eight lanes to a register.
template <int Regs>
struct Avx2Run {
    __attribute__((target("avx2"))) static void Add(double* sums, double* slots, int32_t n,
                                                    const double* x, double* current)
    {
        __m256d acc[Regs];
        for (int r = 0; r < Regs; ++r)
            acc[r] = _mm256_loadu_pd(sums + 4 * r);
        if (x == nullptr) {
            for (int32_t k = 0; k < n; ++k) {
                const __m256d v = _mm256_broadcast_sd(slots + k);
#pragma GCC unroll 16
                for (int r = 0; r < Regs; ++r)
                    acc[r] = _mm256_add_pd(acc[r], v);
            }
        } else {
            double sum = *current;
            for (int32_t k = 0; k < n; ++k) {
                const __m256d v = _mm256_broadcast_sd(slots + k);
#pragma GCC unroll 16
                for (int r = 0; r < Regs; ++r)
                    acc[r] = _mm256_add_pd(acc[r], v);
                const double q = x[k] * x[k];
                slots[k] = q;
                sum += q;
            }
            *current = sum;
        }
        for (int r = 0; r < Regs; ++r)
            _mm256_storeu_pd(sums + 4 * r, acc[r]);
    }
};

template <int Regs>
struct Avx512Run {
    __attribute__((target("avx512f"))) static void Add(double* sums, double* slots, int32_t n,
                                                       const double* x, double* current)
    {
        __m512d acc[Regs];
        for (int r = 0; r < Regs; ++r)
            acc[r] = _mm512_loadu_pd(sums + 8 * r);
        if (x == nullptr) {
            for (int32_t k = 0; k < n; ++k) {
                const __m512d v = _mm512_set1_pd(slots[k]);
#pragma GCC unroll 16
                for (int r = 0; r < Regs; ++r)
                    acc[r] = _mm512_add_pd(acc[r], v);
            }
        } else {
            double sum = *current;
            for (int32_t k = 0; k < n; ++k) {
                const __m512d v = _mm512_set1_pd(slots[k]);
#pragma GCC unroll 16
                for (int r = 0; r < Regs; ++r)
                    acc[r] = _mm512_add_pd(acc[r], v);
                const double q = x[k] * x[k];
                slots[k] = q;
                sum += q;
            }
            *current = sum;
        }
        for (int r = 0; r < Regs; ++r)
            _mm512_storeu_pd(sums + 8 * r, acc[r]);
    }
};
#endif

}  // namespace

void CMeterChains::UsePath(ESimdPath path)
{
    if (CpuRuns(path))
        m_path = path;
}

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
    m_path = ChosenSimdPath();
}

void CMeterChains::AddToPending(int32_t n, const double* x)
{
    // Many sums at a pass, all in registers, so that their chains overlap.
    double* slots = m_ring.data() + m_nPos;
    double* pending = m_pending.data();
    const std::size_t count = m_pending.size();
    double* current = &m_dCurrent;
    switch (m_path) {
#ifdef CADENZ_WIDE_PATHS
    case ESimdPath::Avx512: AddToSums<8, Avx512Run>(pending, count, slots, n, x, current); break;
    case ESimdPath::Avx2: AddToSums<4, Avx2Run>(pending, count, slots, n, x, current); break;
#endif
    default: AddToSums<2, Sse2Run>(pending, count, slots, n, x, current); break;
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
        AddToPending(run, x + j);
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
    AddToPending(m_nLength - m_nPos, nullptr);
    for (double sum : m_pending)
        Complete(sum, values);
    m_pending.clear();
}
