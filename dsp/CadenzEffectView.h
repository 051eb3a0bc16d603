// A read-only view of a click effect's state, for tests and tools that
// look inside a running effect. It changes nothing and costs nothing.
#pragma once

#include <cstdint>

#include "dsp/CadenzEffect.h"

class CCadenzEffectView {
public:
    explicit CCadenzEffectView(const CCadenzEffect& effect) : m_stages(effect.Stages()) {}

    // Analysis state.
    double Time() const { return m_stages.m_Clock.Time(); }
    double SamplePeriod() const { return m_stages.m_Clock.SamplePeriod(); }
    double LastAnalysis() const { return m_stages.m_Clock.LastAnalysis(); }
    int32_t EnvelopeRate() const { return m_stages.m_Cycle.EnvelopeRate(); }
    double BandNorm(int band) const { return m_stages.m_Bands[band].Norm(); }
    double Onset(int band) const { return m_stages.m_Bands[band].Onset(); }
    const CRMSMeter& Meter(int band) const { return m_stages.m_Bands[band].Meter(); }
    const CFilterBank& CombBank(int band) const { return m_stages.m_Bands[band].CombBank(); }
    const CBandAnalyser& Band(int band) const { return m_stages.m_Bands[band]; }
    // Fourth powers added into the band's scores so far: the cycles' work.
    int64_t FourthPowerAdditions(int band) const { return m_stages.m_Bands[band].FourthPowerAdditions(); }
    const CFilterBank& Splitter() const { return m_stages.m_Split.Splitter(); }
    // Null while released (before Init, after FreeBuffers).
    const double* Periods() const { return m_stages.m_Cycle.Periods(); }
    const double* Scores(int band) const { return m_stages.m_Cycle.Scores(band); }
    const double* Snapshots(int band) const { return m_stages.m_Cycle.Snapshots(band); }
    const double* Combined() const { return m_stages.m_Cycle.Combined(); }
    const double* PhaseAcc() const { return m_stages.m_Cycle.PhaseAcc(); }
    int32_t PhaseLength() const { return m_stages.m_Cycle.PhaseLength(); }
    const CBeatList& BeatList() const { return m_stages.m_Cycle.BeatList(); }

    // Click voice.
    const double* Click() const { return m_stages.m_Voice.Click(); }
    int32_t ClickLength() const { return m_stages.m_Voice.ClickLength(); }
    int32_t ModStep() const { return m_stages.m_Voice.ModStep(); }
    int32_t ModDir() const { return m_stages.m_Voice.ModDir(); }
    const CEffectBWBandPass& BandPass() const { return m_stages.m_Voice.BandPass(); }

private:
    const CCadenzStages& m_stages;
};
