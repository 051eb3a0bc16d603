#include "dsp/CycleSums.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>

#include "dsp/CombHistory.h"

namespace {

// Adds power[0..len) in order to each of sums[0..count): every sum on its
// own, two to a register, eight at a time so that the chains overlap.
void AddToEach(double* sums, int32_t count, const double* power, int64_t len)
{
    int32_t j = 0;
    for (; j + 8 <= count; j += 8) {
        __m128d a0 = _mm_loadu_pd(sums + j), a1 = _mm_loadu_pd(sums + j + 2);
        __m128d a2 = _mm_loadu_pd(sums + j + 4), a3 = _mm_loadu_pd(sums + j + 6);
        for (int64_t k = 0; k < len; ++k) {
            const __m128d q = _mm_set1_pd(power[k]);
            a0 = _mm_add_pd(a0, q);
            a1 = _mm_add_pd(a1, q);
            a2 = _mm_add_pd(a2, q);
            a3 = _mm_add_pd(a3, q);
        }
        _mm_storeu_pd(sums + j, a0);
        _mm_storeu_pd(sums + j + 2, a1);
        _mm_storeu_pd(sums + j + 4, a2);
        _mm_storeu_pd(sums + j + 6, a3);
    }
    for (; j + 2 <= count; j += 2) {
        __m128d a = _mm_loadu_pd(sums + j);
        for (int64_t k = 0; k < len; ++k)
            a = _mm_add_pd(a, _mm_set1_pd(power[k]));
        _mm_storeu_pd(sums + j, a);
    }
    for (; j < count; ++j)
        for (int64_t k = 0; k < len; ++k)
            sums[j] += power[k];
}

}  // namespace

int32_t CCycleSums::Capacity(int32_t reach, int32_t hop, double interval, double rate)
{
    const double apart = std::max(1.0, std::floor(interval * rate) - 1.0);
    const double frames = static_cast<double>(reach + 2) * hop;
    // Two more: the cycle taken at the current step and a rounding either way.
    return static_cast<int32_t>(std::min(1e6, std::ceil(frames / apart))) + 2;
}

uint64_t CCycleSums::Bytes(int32_t count, int32_t capacity)
{
    const auto m = static_cast<uint64_t>(count);
    const auto c = static_cast<uint64_t>(capacity);
    return 2 * m * sizeof(int32_t) + m * sizeof(int64_t) + (c + kBatch) * m * sizeof(double) +
           c * sizeof(int64_t);
}

bool CCycleSums::Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t capacity)
{
    Free();
    if (!CCombHistory::Fits(bank, scoreLength) || capacity < 1)
        return false;
    const int32_t m = bank.Count();
    m_tap.assign(m, 0);
    m_length.assign(m, 0);
    m_through.assign(m, -1);
    m_recent.assign(static_cast<std::size_t>(m) * kBatch, 0.0);
    m_cycle.assign(capacity, 0);
    m_sums.assign(static_cast<std::size_t>(capacity) * m, 0.0);
    const int32_t fed = bank.Fed();
    for (int32_t i = 0; i < fed; ++i) {
        const CIIRFilter& f = bank.Filter(i);
        if (f.DenTaps() != 2)
            continue;
        m_tap[i] = f.DenIdx(1);
        m_length[i] = scoreLength[i];
        m_nReach = std::max(m_nReach, m_tap[i]);
    }
    m_nCount = m;
    m_nCapacity = capacity;
    m_bActive = true;
    return true;
}

void CCycleSums::Free()
{
    *this = CCycleSums();
}

void CCycleSums::Pause()
{
    m_nPending = 0;
    m_bPaused = true;
}

void CCycleSums::Expect(int64_t steps, int64_t done)
{
    if (!m_bActive)
        return;
    if (m_bPaused) {
        // The steps skipped feed no cycle announced from now on.
        std::fill(m_through.begin(), m_through.end(), done - 1);
        m_bPaused = false;
    }
    while (m_nPending > 0 && m_cycle[m_nHead] < done) {
        m_nHead = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
        --m_nPending;
    }
    const bool ascending =
        m_nPending == 0 || m_cycle[(m_nHead + m_nPending - 1) % m_nCapacity] < steps;
    // A step already taken may feed it: too late. (Steps before the first
    // feed nothing.)
    if (std::max<int64_t>(0, steps - m_nReach) < done || !ascending || m_nPending == m_nCapacity)
        return;
    const int32_t slot = (m_nHead + m_nPending) % m_nCapacity;
    m_cycle[slot] = steps;
    for (int32_t i = 0; i < m_nCount; ++i)
        m_sums[static_cast<std::size_t>(i) * m_nCapacity + slot] = 0.0;
    ++m_nPending;
}

void CCycleSums::Fold(int32_t i, int64_t from, int64_t to, int32_t only)
{
    const int32_t tap = m_tap[i], length = m_length[i];
    const double* recent = m_recent.data() + static_cast<std::size_t>(i) * kBatch;
    for (int64_t k = from; k <= to; ++k)
        m_power[static_cast<std::size_t>(k - from)] = recent[k % kBatch];
    double* sums = m_sums.data() + static_cast<std::size_t>(i) * m_nCapacity;
    auto slotOf = [&](int32_t e) {
        return m_nHead + e < m_nCapacity ? m_nHead + e : m_nHead + e - m_nCapacity;
    };
    auto addPart = [&](int32_t slot) {
        const int64_t first = m_cycle[slot] - tap, end = first + length - 1;
        const int64_t a = std::max(from, first), b = std::min(to, end);
        if (a > b)
            return;
        double sum = sums[slot];
        for (int64_t k = a; k <= b; ++k)
            sum += m_power[static_cast<std::size_t>(k - from)];
        sums[slot] = sum;
        m_nAdditions += b - a + 1;
    };
    if (only >= 0) {
        addPart(only);
        return;
    }
    // Cycle C's window [C - tap, C - tap + length - 1] holds all of
    // [from, to] for C from to + tap - length + 1 to from + tap: consecutive
    // cycles; the ones either side take part of it, or nothing.
    // firstFrom(C): the first announced cycle from C on (they ascend).
    auto firstFrom = [&](int64_t c) {
        int32_t lo = 0, hi = m_nPending;
        while (lo < hi) {
            const int32_t mid = (lo + hi) / 2;
            if (m_cycle[slotOf(mid)] < c)
                lo = mid + 1;
            else
                hi = mid;
        }
        return lo;
    };
    const int32_t begin = firstFrom(from + tap - length + 1);  // the first whose window reaches `from`
    const int32_t fullBegin = std::max(begin, firstFrom(to + tap - length + 1));
    const int32_t fullEnd = std::max(fullBegin, firstFrom(from + tap + 1));
    const int32_t end = std::max(fullEnd, firstFrom(to + tap + 1));
    for (int32_t e = begin; e < fullBegin; ++e)
        addPart(slotOf(e));
    // Slots fullBegin .. fullEnd - 1, in at most two runs of the ring.
    const int64_t len = to - from + 1;
    for (int32_t run = fullBegin; run < fullEnd;) {
        const int32_t slot = slotOf(run);
        const int32_t count = std::min(fullEnd - run, m_nCapacity - slot);
        AddToEach(sums + slot, count, m_power.data(), len);
        m_nAdditions += count * len;
        run += count;
    }
    for (int32_t e = fullEnd; e < end; ++e)
        addPart(slotOf(e));
}

void CCycleSums::Add(const CFilterBank& bank, int64_t k)
{
    if (!m_bActive || m_bPaused)
        return;
    // The value this step wrote, in slot tap - 1 of the line just written:
    // its fourth power, kept for the batch.
    const auto at = static_cast<std::size_t>(k % kBatch);
    for (int32_t i = 0; i < m_nCount; ++i) {
        if (m_tap[i] == 0)
            continue;
        const double v = bank.Filter(i).SnapshotAt(m_tap[i] - 1);
        m_recent[static_cast<std::size_t>(i) * kBatch + at] = (v * v) * (v * v);
    }
    for (auto i = static_cast<int32_t>(k % kBatch); i < m_nCount; i += kBatch) {
        if (m_tap[i] == 0)
            continue;
        const int64_t from = m_through[i] + 1;
        m_through[i] = k;
        if (m_nPending > 0)
            Fold(i, from, k, -1);
    }
}

bool CCycleSums::Take(int64_t steps, double* raw)
{
    if (!m_bActive)
        return false;
    while (m_nPending > 0 && m_cycle[m_nHead] < steps) {
        m_nHead = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
        --m_nPending;
    }
    if (m_nPending == 0 || m_cycle[m_nHead] != steps)
        return false;
    const int32_t slot = m_nHead;
    for (int32_t i = 0; i < m_nCount; ++i) {
        if (m_tap[i] == 0) {
            raw[i] = 0.0;
            continue;
        }
        // What the last batch did not reach, up to the step before this one.
        const int64_t from = m_through[i] + 1, to = steps - 1;
        if (from <= to)
            Fold(i, from, to, slot);
        raw[i] = m_sums[static_cast<std::size_t>(i) * m_nCapacity + slot];
    }
    m_nHead = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
    --m_nPending;
    return true;
}
