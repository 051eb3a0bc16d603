// One band's comb resonators, kept as the history of what their lines hold.
// A resonator of CCadenzEffect's banks is a sparse comb: each step zeroes
// the slot it output last, adds the feed g * x to the slot it outputs now,
// and takes a * y off the slot T steps ahead. So once C steps are done, slot
// s of its line (CIIRFilter::SnapshotAt(s)) holds what step C + s - T took
// off, for every s below T: one value per step, written once. Kept in a ring
// per resonator, those values serve a reader at any step still in the ring
// while the resonators run on. Each value comes from the same operations on
// the same operands as in CFilterBank::Process.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/FilterBank.h"

class CCombHistory {
public:
    // Whether every resonator of `bank` is such a comb, fresh, whose scores
    // read only slots below its feedback tap.
    static bool Fits(const CFilterBank& bank, const int32_t* scoreLength);
    // Resonator i's scores sum its first scoreLength[i] slots, each below its
    // feedback tap. `ringSteps`, a power of two above every tap, is how many
    // steps of history stay readable.
    void Init(const CFilterBank& bank, const int32_t* scoreLength, int32_t ringSteps);

    // One step of the fed resonators, as CFilterBank::Process(x).
    void Step(double x);
    int64_t Steps() const { return m_nSteps; }
    // Slots 0 .. n-1 of resonator i's line as they stood after `steps` steps,
    // for n up to its feedback tap and steps within the ring.
    const double* Line(int32_t i, int64_t steps) const;
    // raw[i]: the sum of the fourth powers of the first scoreLength[i] slots
    // of resonator i now, added in slot order.
    void FourthPowerSums(double* raw) const;
    // The largest feedback tap: a reader at step C needs the steps from C
    // minus it onwards.
    int32_t LongestTap() const { return m_nLongestTap; }

private:
    int32_t m_nCount = 0;
    int32_t m_nFed = 0;
    int32_t m_nRing = 1;
    std::size_t m_nStride = 0;
    int64_t m_nSteps = 0;
    int32_t m_nLongestTap = 0;
    std::vector<int32_t> m_tap;  // the feedback tap T; 0: none, the line stays 0
    std::vector<double> m_feed;
    std::vector<double> m_back;
    std::vector<int32_t> m_scoreLength;
    // Resonator i's ring at i * m_nStride: each value at its step's slot and
    // again one ring further, so that every line read is contiguous.
    std::vector<double> m_lines;
};
