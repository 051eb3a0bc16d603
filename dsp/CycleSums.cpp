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
    return 2 * m * sizeof(int32_t) + m * sizeof(int64_t) + c * m * sizeof(double) + c * sizeof(int64_t);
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
    m_cycle.assign(capacity, 0);
    m_sums.assign(static_cast<std::size_t>(capacity) * m, 0.0);
    const int32_t fed = bank.Fed();
    for (int32_t i = 0; i < fed; ++i) {
        const CIIRFilter& f = bank.Filter(i);
        if (f.DenTaps() != 2)
            continue;
        m_tap[i] = f.DenIdx(1);
        // A batch reads values up to kBatch steps old from the line.
        if (m_tap[i] < kBatch) {
            Free();
            return false;
        }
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

void CCycleSums::Expect(int64_t steps, int64_t done)
{
    if (!m_bActive)
        return;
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

void CCycleSums::Fold(const CIIRFilter& f, int32_t i, int64_t from, int64_t to, int64_t steps,
                        int32_t only)
{
    const int32_t tap = m_tap[i], length = m_length[i];
    // The value step k wrote stands in slot k + tap - steps of the line
    // after `steps` steps (tap - 1 right after step k) until it is output.
    for (int64_t k = from; k <= to; ++k) {
        const double v = f.SnapshotAt(static_cast<int32_t>(k + tap - steps));
        m_power[static_cast<std::size_t>(k - from)] = (v * v) * (v * v);
    }
    double* sums = m_sums.data() + static_cast<std::size_t>(i) * m_nCapacity;
    auto slotOf = [&](int32_t e) { return m_nHead + e < m_nCapacity ? m_nHead + e : m_nHead + e - m_nCapacity; };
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
    int32_t e = 0;
    const int64_t fullFrom = to + tap - length + 1;
    for (; e < m_nPending && m_cycle[slotOf(e)] < fullFrom; ++e)
        addPart(slotOf(e));
    int32_t full = e;
    while (full < m_nPending && m_cycle[slotOf(full)] - tap <= from)
        ++full;
    // Slots e .. full - 1, in at most two runs of the ring.
    const int64_t len = to - from + 1;
    for (int32_t run = e; run < full;) {
        const int32_t slot = slotOf(run);
        const int32_t count = std::min(full - run, m_nCapacity - slot);
        AddToEach(sums + slot, count, m_power.data(), len);
        m_nAdditions += count * len;
        run += count;
    }
    for (e = full; e < m_nPending && m_cycle[slotOf(e)] - tap <= to; ++e)
        addPart(slotOf(e));
}

void CCycleSums::Add(const CFilterBank& bank, int64_t k)
{
    if (!m_bActive)
        return;
    for (auto i = static_cast<int32_t>(k % kBatch); i < m_nCount; i += kBatch) {
        if (m_tap[i] == 0)
            continue;
        const int64_t from = m_through[i] + 1;
        m_through[i] = k;
        if (m_nPending > 0)
            Fold(bank.Filter(i), i, from, k, k + 1, -1);
    }
}

bool CCycleSums::Take(const CFilterBank& bank, int64_t steps, double* raw)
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
            Fold(bank.Filter(i), i, from, to, steps, slot);
        raw[i] = m_sums[static_cast<std::size_t>(i) * m_nCapacity + slot];
    }
    m_nHead = m_nHead + 1 == m_nCapacity ? 0 : m_nHead + 1;
    --m_nPending;
    return true;
}
