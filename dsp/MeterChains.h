// The values of a CRMSMeter (the RMS of the last L inputs, one value every H
// inputs), the same bits, for a stream that need not have them at once: the
// streaming form of a band analyser's meter (CBandAnalyser).
// CRMSMeter sums its ring in slot order at each hop, one long chain of
// additions that waits on itself. Here each hop's sum instead runs on
// lazily: it takes the ring's slots in the same order, each one just before
// a later input overwrites it, so the sums of the up to L / H hops under
// way advance side by side, one input slot at a time. A value comes out
// once its sum reaches the end of the ring, up to L inputs after its hop.
// Thread: one at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/SimdPath.h"

class CMeterChains {
public:
    // As CRMSMeter::Init.
    void Init(int32_t length, int32_t hop);
    // Stores n inputs; appends the values finished meanwhile, in hop order.
    void Store(const double* x, int32_t n, std::vector<double>& values);
    // Finishes the hops stored in full, as if no input followed.
    void Finish(std::vector<double>& values);
    // The vector path from here on, if the CPU runs it (Init chooses one).
    void UsePath(ESimdPath path);
    ESimdPath Path() const { return m_path; }

private:
    // Each pending sum takes slots [m_nPos, m_nPos + n) as they are now;
    // with x, the slots then take the squares of x[0..n-1], which the hop
    // under way adds up, in the same loop.
    void AddToPending(int32_t n, const double* x);
    void Complete(double sum, std::vector<double>& values) const;

    std::vector<double> m_ring;      // the squared inputs, as CRMSMeter's ring
    std::vector<double> m_pending;   // sums of the hops stored in full, oldest first
    double m_dCurrent = 0.0;         // the sum of the hop under way
    int32_t m_nLength = 1;
    int32_t m_nHop = 1;
    int32_t m_nPos = 0;
    int32_t m_nCountdown = 1;        // inputs left in the hop under way
    ESimdPath m_path = ESimdPath::Generic;
};
