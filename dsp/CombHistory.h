// One band's comb resonators, kept as the history of what their lines hold:
// the streaming form of a band analyser's comb bank (CBandAnalyser), for a
// schedule whose scores read the lines after the resonators have run on.
// A resonator of the banks is a sparse comb: each step zeroes the slot it
// output last, adds the feed g * x to the slot it outputs now,
// and takes a * y off the slot T steps ahead. So once C steps are done, slot
// s of its line (CIIRFilter::SnapshotAt(s)) holds what step C + s - T took
// off, for every s below T: one value per step, written once. Each value
// goes to row (its step + T) of a ring of rows, so that every resonator
// reads row n at step n and its scores read rows C, C + 1... at step C: the
// rows of eight resonators side by side serve eight sums at a time. The ring
// keeps what a reader at an earlier step still needs while the resonators
// run on. Every value comes from the same operations on the same operands
// as in CFilterBank::Process.
// Thread: one at a time, but LineAt and LineInto may read rows that the steps no longer
// write from another thread, while the ring keeps them.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/FilterBank.h"
#include "dsp/SimdPath.h"

class CCombHistory {
public:
    // Resonators side by side in a row.
    static constexpr int kLanes = 8;

    // Whether every resonator of `bank` is such a comb, fresh, whose scores
    // read only slots below its feedback tap.
    static bool Fits(const CFilterBank& bank, const int32_t* scoreLength);
    // Resonator i's scores sum its first scoreLength[i] slots. `ringSteps`
    // rows of history, above every tap: a reader at step C may read back
    // while fewer than ringSteps - LongestTap() steps have followed.
    void Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t ringSteps);

    // One step of the fed resonators, as CFilterBank::Process(x).
    void Step(double x);
    int64_t Steps() const { return m_nSteps; }
    // Slot s of resonator i's line as it stood after `steps` steps, for s
    // below its feedback tap.
    double LineAt(int32_t i, int64_t steps, int32_t s) const
    {
        return Row(i / kLanes, steps + s)[i % kLanes];
    }
    // acc[s] += LineAt(i, steps, s) for s from 0 to n - 1, in that order:
    // the ring's wrap found once, not per slot.
    void LineInto(int32_t i, int64_t steps, int32_t n, double* acc) const;
    // raw[i]: the sum of the fourth powers of the first scoreLength[i] slots
    // of resonator i now, added in slot order.
    void FourthPowerSums(double* raw) const;
    int32_t LongestTap() const { return m_nLongestTap; }
    // The vector path of the steps from here on, if the CPU runs it (Init
    // chooses one).
    void UsePath(ESimdPath path);
    ESimdPath Path() const { return m_path; }

private:
    void StepAvx512(double x);
    // FourthPowerSums with one vector width's kernels.
    template <class Kernels>
    void SumsOn(double* raw) const;

    // Group `group`'s ring of rows, and in it the row a reader at `step` reads.
    const double* Ring(int32_t group) const { return m_rows.data() + static_cast<std::size_t>(group) * m_nRing * kLanes; }
    const double* Row(int32_t group, int64_t step) const
    {
        return Ring(group) + static_cast<std::size_t>(step % m_nRing) * kLanes;
    }

    int32_t m_nCount = 0;
    int32_t m_nGroups = 0;
    int32_t m_nRing = 1;
    int64_t m_nSteps = 0;
    int32_t m_nLongestTap = 0;
    ESimdPath m_path = ESimdPath::Generic;
    // Per resonator, padded to whole groups: the feedback tap T (0: an unfed
    // resonator or one without feedback, whose line holds only zeros), the
    // feed and feedback coefficients, the slots its scores read.
    std::vector<int32_t> m_tap;
    std::vector<double> m_feed;
    std::vector<double> m_back;
    std::vector<int32_t> m_scoreLength;
    // Per group: the shortest and the longest score of its resonators.
    std::vector<int32_t> m_shortest;
    std::vector<int32_t> m_longest;
    // Group g's ring of rows of kLanes values, from g * ringSteps rows on.
    std::vector<double> m_rows;
    // Each group's eight sums while a cycle's are added up.
    mutable std::vector<double> m_sums;
};
