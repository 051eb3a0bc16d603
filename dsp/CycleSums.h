// The fourth-power sums of a band's analysis cycles to come, added up while
// the comb resonators write the values those sums read, so that a cycle
// finds its scores nearly done instead of summing up to 1.3 s of every line
// at once.
// A resonator with feedback tap T writes one value per step, into slot T - 1
// of its line (CCombHistory says why), and that value stays put until it is
// output, T steps later. The sum of a cycle after C steps reads slots
// 0..n-1, the values that steps C - T .. C - T + n - 1 wrote, oldest first.
// So each value's fourth power can go into every announced cycle whose
// window holds it, in the order the steps came: the same additions in the
// same order as summing the line at the cycle, the same bits. A value from
// before the first step is 0, whose fourth power adds nothing to a sum of
// fourth powers (not one bit).
// A resonator's values are added kBatch steps at a time, each resonator on
// its own step of the kBatch (resonator i after the steps k with
// k % kBatch == i % kBatch): each partial sum is read and written once a
// batch, and every step does about the same share. The cycle adds what the
// last batches did not reach, under kBatch values a resonator.
// A cycle must be announced (Expect) before the first step that feeds it,
// Reach() steps ahead; Take refuses one announced too late or while the
// table was full, and the caller then sums the lines at the cycle.
// Thread: one at a time.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "dsp/FilterBank.h"

class CCycleSums {
public:
    // Steps whose values a resonator adds at once.
    static constexpr int32_t kBatch = 8;

    // Cycles announced and not yet taken, at most: the cycles of
    // `reach` + 2 steps of `hop` frames, at least interval * rate - 1
    // frames apart (a clock that ticks a sample period per frame).
    static int32_t Capacity(int32_t reach, int32_t hop, double interval, double rate);
    // Bytes Init allocates for a bank of `count` resonators.
    static uint64_t Bytes(int32_t count, int32_t capacity);

    // For a fresh bank of sparse combs (CCombHistory::Fits); false (and
    // idle) otherwise. Resonator i's sums cover its first scoreLength[i]
    // slots.
    bool Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t capacity);
    void Free();
    bool Active() const { return m_bActive; }
    // The longest feedback tap: the steps by which a cycle must be announced.
    int32_t Reach() const { return m_nReach; }

    // The cycle after `steps` steps is to come, `done` steps being taken.
    // After a Pause, from the steps to come on.
    void Expect(int64_t steps, int64_t done);
    // Forgets the announced cycles (they are summed at the cycle) and adds
    // nothing until the next Expect.
    void Pause();
    // Right after step k (the k+1-th) of `bank`.
    void Add(const CFilterBank& bank, int64_t k);
    // raw[i] for the cycle after `steps` steps, the steps taken; false when
    // that cycle was not announced in time.
    bool Take(int64_t steps, double* raw);
    // Fourth powers added into a sum so far: the work this object spreads.
    int64_t Additions() const { return m_nAdditions; }

private:
    // Adds the values of steps [from, to] of resonator i (among its last
    // kBatch) into the partial sums of the announced cycles whose windows
    // hold them; only into ring slot `only` if not -1.
    void Fold(int32_t i, int64_t from, int64_t to, int32_t only);

    bool m_bActive = false;
    bool m_bPaused = false;
    int32_t m_nCount = 0;
    int32_t m_nReach = 0;
    int32_t m_nCapacity = 0;
    int32_t m_nHead = 0;
    int32_t m_nPending = 0;
    int64_t m_nAdditions = 0;
    // Per resonator: its tap T (0: a line of zeros, whose sums are 0), the
    // slots its sums cover, the last step whose value its batches added.
    std::vector<int32_t> m_tap;
    std::vector<int32_t> m_length;
    std::vector<int64_t> m_through;
    // Resonator i's fourth powers of the last kBatch steps, step k's at
    // i * kBatch + k % kBatch: read from the line right after the step wrote
    // it, while that part of the line is at hand.
    std::vector<double> m_recent;
    // A ring of the announced cycles, ascending; resonator i's partial sums
    // for them from i * capacity on.
    std::vector<int64_t> m_cycle;
    std::vector<double> m_sums;
    std::array<double, kBatch> m_power{};
};
