// The analysis cycle and the beat predictions: each band's raw scores
// smoothed and normalised, the bands combined with their weight and
// normalised, the best candidate period, the phase of the beat from the
// lines of the bands that agree, and the prediction it adds to the beat
// list, which says on which frame a beat falls due.
// In: per cycle, each band's raw scores (Snapshot rows), the energy sum of
// the latest envelope step, the bands' resonator lines. Out: the best
// candidate, the beat list's predictions and, per frame, a beat due.
// Thread: one at a time; Cycle reads the bands' lines through AddLine, on
// the thread the bands allow for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "dsp/BandAnalyser.h"
#include "dsp/BeatList.h"
#include "dsp/SimdPath.h"
#include "dsp/StreamClock.h"

class CCycleScorer {
public:
    static constexpr int kBands = 4;

    // `count` candidate periods from minPeriod on a log scale below
    // maxPeriod, at `envelopeRate` steps a second; the arrays of a cycle.
    void Init(int32_t count, int32_t envelopeRate, double minPeriod, double maxPeriod,
              double bandWeight);
    // Releases the arrays (scores, periods, snapshots, phase); the beat list
    // and the energy sum stay.
    void FreeBuffers();

    // Band k's raw scores for the next cycle, Count() of them.
    double* Snapshot(int k) { return m_pSnapshots[k].get(); }
    // The energy sum of an envelope step from the bands' shares, in band
    // order: the loudness floor of Normalize.
    void SetEnergies(const double* shares);
    // One cycle at stream time t on the snapshots, the bands' lines read as
    // they stood after `steps` envelope steps: returns the best candidate,
    // or -1 (no prediction then).
    int Cycle(double t, const CBandAnalyser* bands, int64_t steps);
    // A beat falling due within (now, now + dt), taken off the list; else 0.
    double Due(double now, double dt) { return m_BeatList.Due(now, dt); }
    // Advance and Due frame by frame on `clock` for up to n frames, up to
    // the first on which a beat falls due: the frames advanced, and the
    // beat (0: none fell due). The frames without a beat cost a few
    // instructions each.
    int32_t AdvanceToBeat(CStreamClock& clock, int32_t n, double& beat);

    void Normalize(double* v, int n) const;
    // The vector path of Normalize's rescaling from here on, if the CPU runs
    // it: Init takes the widest (no variable read), each gives the same bits.
    void UsePath(ESimdPath path);
    ESimdPath Path() const { return m_path; }
    static int ArgMax(const double* v, int n);
    static double Mean(const double* v, int n);

    int32_t Count() const { return m_nCount; }
    int32_t EnvelopeRate() const { return m_nEnvelopeRate; }
    // Null while released.
    const double* Periods() const { return m_pPeriods.get(); }
    const double* Snapshots(int k) const { return m_pSnapshots[k].get(); }
    const double* Scores(int k) const { return m_pScores[k].get(); }
    const double* Combined() const { return m_pCombined.get(); }
    const double* PhaseAcc() const { return m_pPhaseAcc.get(); }
    int32_t PhaseLength() const { return m_nPhaseLength; }
    // The best candidate's period of the latest cycle that had one (0: none).
    double BestPeriod() const { return m_dBestPeriod; }
    const CBeatList& BeatList() const { return m_BeatList; }
    CBeatList& BeatList() { return m_BeatList; }

private:
    using Row = std::unique_ptr<double[]>;

    // Band scores, combined scores, their best candidate; clears the phase.
    int ScoreCycle();
    bool JoinsPhase(int band, int c) const;

    int32_t m_nCount = 0;
    int32_t m_nEnvelopeRate = 0;
    double m_dBandWeight = 0.1;
    double m_dEnergySum = 0.0;
    double m_dBestPeriod = 0.0;
    Row m_pPeriods;
    std::array<Row, kBands> m_pSnapshots;  // each band's raw scores
    std::array<Row, kBands> m_pScores;
    Row m_pCombined;
    Row m_pPhaseAcc;
    int32_t m_nPhaseLength = 0;
    CBeatList m_BeatList;
    ESimdPath m_path = ESimdPath::Generic;
};
