// The fourth-power sums of a band's analysis cycles to come, added up while
// the comb resonators write the values those sums read, so that a cycle
// finds its scores done instead of summing up to 1.3 s of every line at once.
// A resonator with feedback tap T writes one value per step, into slot T - 1
// of its line (CCombHistory says why), and that value stays put until it is
// output. The sum of a cycle after C steps reads slots 0..n-1, the values
// that steps C - T .. C - T + n - 1 wrote, oldest first. So each value's
// fourth power goes into every announced cycle whose window holds it, as the
// steps come: the same additions in the same order as summing the line at
// the cycle, the same bits. A value from before the first step is 0, whose
// fourth power adds nothing to a sum of fourth powers (not one bit).
// A cycle must be announced (Expect) before the first step that feeds it,
// Reach() steps ahead; Take refuses one announced too late or while the
// table was full, and the caller then sums the lines at the cycle.
// Thread: one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/FilterBank.h"

class CCycleSums {
public:
    // Cycles announced and not yet taken, at most: the cycles of
    // `reach` + 2 steps of `hop` frames, at least interval * rate - 1
    // frames apart (a clock that ticks a sample period per frame).
    static int32_t Capacity(int32_t reach, int32_t hop, double interval, double rate);
    // Bytes Init allocates for a bank of `count` resonators of `order`.
    static uint64_t Bytes(int32_t count, int32_t order, int32_t capacity);

    // For a fresh bank of sparse combs (CCombHistory::Fits) whose resonators
    // with feedback come first, taps ascending; false (and idle) otherwise.
    // Resonator i's sums cover its first scoreLength[i] slots.
    bool Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t capacity);
    void Free();
    bool Active() const { return m_bActive; }
    // The longest feedback tap: the steps by which a cycle must be announced.
    int32_t Reach() const { return m_nReach; }

    // The cycle after `steps` steps is to come, `done` steps being taken.
    void Expect(int64_t steps, int64_t done);
    // Adds what step k (the k+1-th) of `bank` wrote, right after it.
    void Add(const CFilterBank& bank, int64_t k);
    // raw[i] for the cycle after `steps` steps, the bank's steps now; false
    // when that cycle was not announced in time.
    bool Take(int64_t steps, double* raw);
    // Fourth powers added into a sum so far: the work this object spreads.
    int64_t Additions() const { return m_nAdditions; }

private:
    bool m_bActive = false;
    int32_t m_nCount = 0;
    // Resonators [0, m_nFeedback) have feedback; the others' lines hold
    // only zeros, and so do their sums.
    int32_t m_nFeedback = 0;
    int32_t m_nReach = 0;
    // Every resonator takes a value d steps before a cycle from this d up.
    int32_t m_nAllFrom = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nHead = 0;
    int32_t m_nPending = 0;
    int64_t m_nAdditions = 0;
    // Per resonator: its tap T, and the least d (steps before a cycle) at
    // which it feeds that cycle's sum, T - n + 1.
    std::vector<int32_t> m_tap;
    std::vector<int32_t> m_lower;
    // m_first[d]: the first resonator whose tap is at least d.
    std::vector<int32_t> m_first;
    // This step's fourth powers, one per resonator.
    std::vector<double> m_power;
    // A ring of the announced cycles, ascending, and their partial sums.
    std::vector<int64_t> m_cycle;
    std::vector<double> m_sums;
};
