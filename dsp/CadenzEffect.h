// The beat-click effect: analyses the stream and lays a click on each
// detected beat.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"
#include "dsp/BeatList.h"
#include "dsp/EffectBWBandPass.h"
#include "dsp/FilterBank.h"
#include "dsp/RMSMeter.h"
#include "plugin/BaseEffect.h"

// Told of every beat that falls due. Used by tools; hosts never see it.
class CBeatObserver {
public:
    virtual ~CBeatObserver() = default;
    // beatTime: the beat's stream time in seconds; period: the best
    // candidate period of the latest analysis cycle in seconds (0 if none).
    virtual void OnBeat(double beatTime, double period) = 0;
};

class CCadenzEffect : public CBaseEffect {
public:
    CCadenzEffect();
    ~CCadenzEffect() override;

    void Init(const CadenzStreamInfo& info) override;
    void FreeBuffers() override;
    int32_t DoProcess(CBufferDescriptor buffer) override;
    // DoProcess on the caller's own descriptor, without the copy of its
    // channel list that a by-value call makes: for hosts that must not
    // allocate while they process.
    int32_t ProcessInPlace(CBufferDescriptor& buffer);

    // Click sources (clicks/).
    void LoadBuiltInClick(int32_t index);
    void LoadClickFile(const CadenzSettings& settings);

    void SetBeatObserver(CBeatObserver* observer) { m_pBeatObserver = observer; }

    // Analysis steps.
    void BuildSplitter();
    void BuildCombBanks();
    void Analyse();
    void Normalize(double* v, int n);
    static int ArgMax(const double* v, int n);
    static double Mean(const double* v, int n);

    // The envelope rate: the smallest divisor of the sample rate that is at
    // least 150; 0 below 150. Some 65 700 divisions at most, for any rate.
    static uint32_t EnvelopeRateOf(uint32_t rate);
    // Bytes of the arrays Init allocates for the analysis at this rate and
    // envelope rate, with the current quality and periods; the coefficient
    // table that the comb banks are built from counts too.
    uint64_t AnalysisBytes(uint32_t rate, uint32_t envelopeRate) const;
    // A stream whose analysis would take more opens as out of memory does.
    static constexpr uint64_t kMaxAnalysisBytes = uint64_t(64) << 20;

    double m_dClickVolume = 1.0;
    double m_dUpdateInterval = 0.04;
    int32_t m_nQuality = 100;
    int32_t m_bFreqModulation = 0;
    CEffectBWBandPass m_BandPass;
    int32_t m_nModStep = 0;
    int32_t m_nModDir = 1;
    double m_dMonoSample = 0.0;
    double m_dClickSample = 0.0;
    int32_t m_nEnvelopeRate = 0;
    double* m_pPeriods = nullptr;
    double m_dMinPeriod = 0.33;
    double m_dMaxPeriod = 1.3;
    double m_dWindowLength = 0.3;
    double m_dHalfLife = 2.0;
    double m_dBandWeight = 0.1;
    double m_dEnergySum = 0.0;
    CRMSMeter m_Meters[4];
    CFilterBank m_CombBanks[4];
    double m_dPrevEnergy[4] = {};
    double m_dOnset[4] = {};
    CFilterBank m_Splitter;
    double** m_pSnapshots = nullptr;
    double m_dTime = 0.0;
    double m_dLastAnalysis = 0.0;
    double m_dSamplePeriod = 0.0;
    double* m_pScores[4] = {};
    double* m_pCombined = nullptr;
    double* m_pPhaseAcc = nullptr;
    int32_t m_nPhaseLength = 0;
    CBeatList m_BeatList;
    double* m_pClick = nullptr;
    int32_t m_nClickRemaining = 0;
    int32_t m_nClickLength = 0;
    double m_dBandNorm[4] = {};

    // Not part of the analysis proper; the DSP code may add further
    // reusable scratch below (no allocation in DoProcess after the first block).
    CBeatObserver* m_pBeatObserver = nullptr;

    // Largest block handled in one pass; longer ones go in pieces.
    static constexpr int32_t kScratchFrames = 20000;
    // Frames whose splitter outputs are computed ahead in one go.
    static constexpr int32_t kSplitFrames = 256;

private:
    void ProcessPiece(CBufferDescriptor& buffer, int32_t first, int32_t frames);
    void StartBeat();
    void BandStep(int32_t from, int32_t to);
    void ReleaseAnalysis();

    // False until Init has set up an analysis (and for rates below 150 Hz,
    // whose audio passes through untouched).
    bool m_bAnalysing = false;
    double m_dBestPeriod = 0.0;
    int32_t* m_pScoreLength = nullptr;  // floor(p * Ti) per candidate
    double* m_pMono = nullptr;
    double* m_pBands[4] = {};  // splitter outputs of one stretch of frames
    float* m_pClickTrack = nullptr;
    CBufferDescriptor m_ClickFrame;
};
