// One band of the analysis: the band's RMS meter, the onset step (the rise
// of the meter's value, over the band's weight, clipped at 0) and the bank
// of comb resonators that the onsets drive, with the fourth-power sums that
// score the resonators at an analysis cycle.
// In: the band's splitter outputs. Out: one envelope step per meter hop
// (the band's share of the energy sum), and at a cycle the raw scores and
// the resonator lines.
// Two forms, the same bits: the direct form, for the effect on one thread,
// measures the window at each hop and reads the lines as they stand; the
// streaming form, for a schedule of its own (engine/), sums the windows
// lazily (CMeterChains) and keeps a history of the lines (CCombHistory), so
// that a cycle may read them after the resonators have run on.
// Thread: one at a time, except AddLine in the streaming form (below).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/CombHistory.h"
#include "dsp/CycleSums.h"
#include "dsp/FilterBank.h"
#include "dsp/MeterChains.h"
#include "dsp/RMSMeter.h"

class CBandAnalyser {
public:
    // The meter's window and hop, the band's weight; no steps yet.
    void Init(int32_t windowLength, int32_t hop, double norm);
    // The comb bank: resonator i from den[i] and num[i] (order + 1 values),
    // its scores over its first scoreLength[i] slots. The bands share that
    // table, which stays the caller's and must outlive the band.
    void BuildCombs(int32_t count, int32_t order, const double* const* den,
                    const double* const* num, const int32_t* scoreLength);
    void Free();

    // Direct form: the sums of up to `capacity` announced cycles added up
    // step by step (CCycleSums); false if the bank does not allow it.
    bool SpreadCycles(int32_t capacity) { return m_Sums.Init(m_CombBank, m_pScoreLength, capacity); }
    // Steps by which a cycle must be announced ahead of it.
    int32_t CycleReach() const { return m_Sums.Reach(); }
    // A cycle is to come after `steps` steps.
    void ExpectCycle(int64_t steps) { m_Sums.Expect(steps, m_nSteps); }
    // The cycles to come summed at the cycle, until the next ExpectCycle.
    void PauseCycles() { m_Sums.Pause(); }
    // FourthPowerSums for the cycle now: the spread sums where it was
    // announced in time, else the lines summed here.
    void TakeCycleSums(double* raw);
    // Fourth powers added into scores so far, spread or at a cycle.
    int64_t FourthPowerAdditions() const { return m_Sums.Additions() + m_nCycleAdditions; }

    // Direct form. Stores n outputs, which must not run past the next hop;
    // true when the hop is done, and its value must then be measured
    // (MeasureAll) and taken (Step) before the next Store.
    bool Store(const double* x, int32_t n) { return m_Meter.StoreRun(x, n); }
    // Outputs left until the next hop.
    int32_t Countdown() const { return m_Meter.Countdown(); }
    // The values of the bands whose Store said so; their window sums
    // overlap in time.
    static void MeasureAll(CBandAnalyser* const* due, int count);
    // The envelope step on the measured value; returns the band's share of
    // the energy sum (its RMS over its weight).
    double Step();

    // Streaming form: from a fresh band only (CanStream), for good.
    bool CanStream() const;
    // `ringSteps` steps of history, above the longest tap: a cycle may read
    // the lines back while fewer than ringSteps - LongestTap() steps have
    // followed it.
    void StartStreaming(int32_t ringSteps);
    // Back to the direct form, as fresh, if no step has been streamed.
    void StopStreaming();
    // Stores n outputs; appends the RMS values finished meanwhile.
    void StreamStore(const double* x, int32_t n, std::vector<double>& values);
    // The end of the input: the values of the hops stored in full.
    void StreamFinish(std::vector<double>& values);
    // The envelope step on one of those values, in order; as Step.
    double StreamStep(double value);
    int32_t LongestTap() const { return m_History.LongestTap(); }

    // Either form. Envelope steps taken.
    int64_t Steps() const { return m_nSteps; }
    // The envelope steps due once `inputs` outputs have been stored.
    int64_t StepsAfter(int64_t inputs) const { return inputs / m_Meter.Hop(); }
    // raw[i]: resonator i's score now, the sum of (v v)(v v) over its first
    // scoreLength[i] slots in slot order.
    void FourthPowerSums(double* raw) const;
    // Adds slots 0..n-1 of resonator c's line, as it stood after `steps`
    // steps, into acc. The direct form reads the line now (steps must be
    // Steps()). The streaming form reads the history, and may be called on
    // another thread than the steps' while the ring keeps that step.
    void AddLine(int32_t c, int64_t steps, int32_t n, double* acc) const;

    const CRMSMeter& Meter() const { return m_Meter; }
    const CFilterBank& CombBank() const { return m_CombBank; }
    double Norm() const { return m_dBandNorm; }
    double Onset() const { return m_dOnset; }

private:
    // The onset of a value, which it records; returns what the combs hear.
    double OnsetStep(double value);

    CRMSMeter m_Meter;
    CFilterBank m_CombBank;
    CMeterChains m_Chains;
    CCombHistory m_History;
    CCycleSums m_Sums;
    int64_t m_nCycleAdditions = 0;
    const int32_t* m_pScoreLength = nullptr;
    double m_dPrevEnergy = 0.0;
    double m_dOnset = 0.0;
    double m_dBandNorm = 1.0;
    int64_t m_nSteps = 0;
    bool m_bStreaming = false;
};
