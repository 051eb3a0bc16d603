// A read-only view of a click effect's state, for tests and tools that
// look inside a running effect. It changes nothing and costs nothing.
#pragma once

#include <cstdint>

#include "dsp/CadenzEffect.h"

class CCadenzEffectView {
public:
    explicit CCadenzEffectView(const CCadenzEffect& effect) : m_effect(effect) {}

    // Analysis state.
    double Time() const { return m_effect.m_dTime; }
    double SamplePeriod() const { return m_effect.m_dSamplePeriod; }
    double LastAnalysis() const { return m_effect.m_dLastAnalysis; }
    int32_t EnvelopeRate() const { return m_effect.m_nEnvelopeRate; }
    double BandNorm(int band) const { return m_effect.m_dBandNorm[band]; }
    const CRMSMeter& Meter(int band) const { return m_effect.m_Meters[band]; }
    const CFilterBank& CombBank(int band) const { return m_effect.m_CombBanks[band]; }
    // Null while released (before Init, after FreeBuffers).
    const double* Periods() const { return m_effect.m_pPeriods.get(); }
    const double* Scores(int band) const { return m_effect.m_pScores[band].get(); }
    const double* Snapshots(int band) const { return m_effect.m_pSnapshots[band].get(); }
    const double* Combined() const { return m_effect.m_pCombined.get(); }
    const double* PhaseAcc() const { return m_effect.m_pPhaseAcc.get(); }
    int32_t PhaseLength() const { return m_effect.m_nPhaseLength; }
    const CBeatList& BeatList() const { return m_effect.m_BeatList; }

    // Click voice.
    const double* Click() const { return m_effect.m_pClick; }
    int32_t ClickLength() const { return m_effect.m_nClickLength; }
    int32_t ModStep() const { return m_effect.m_nModStep; }
    int32_t ModDir() const { return m_effect.m_nModDir; }
    const CEffectBWBandPass& BandPass() const { return m_effect.m_BandPass; }

private:
    const CCadenzEffect& m_effect;
};
