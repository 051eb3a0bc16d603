// The beat-click effect: analyses the stream and lays a click on each
// detected beat. docs/analysis.md walks a sample through it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "cadenz/cadenz.h"
#include "core/BaseEffect.h"
#include "dsp/BeatList.h"
#include "dsp/EffectBWBandPass.h"
#include "dsp/FilterBank.h"
#include "dsp/RMSMeter.h"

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
    // The splitter's bands, each with its meter and its comb bank.
    static constexpr int kBands = 4;
    // Largest block handled in one pass; longer ones go in pieces. The
    // analysis hears every frame before the clicks are mixed in, so where
    // the pieces fall changes no result: this sets only the scratch arrays'
    // size, above the 16 384 frames a stream frame hands over at most.
    static constexpr int32_t kScratchFrames = 20000;
    // Frames whose splitter outputs are computed ahead in one go.
    static constexpr int32_t kSplitFrames = 256;
    // Init's click: silence of this many frames until a source replaces it.
    static constexpr int32_t kSilentClickFrames = 2000;
    // A stream whose analysis would take more opens as out of memory does.
    static constexpr uint64_t kMaxAnalysisBytes = uint64_t(64) << 20;

    CCadenzEffect();
    ~CCadenzEffect() override;

    // Sizes the analysis for the stream from the parameters below, resets
    // every state and puts the silent click in place. Throws std::bad_alloc
    // when the analysis would take more than kMaxAnalysisBytes.
    void Init(const CadenzStreamInfo& info) override;
    // Releases the analysis cycle's arrays (scores, periods, snapshots).
    void FreeBuffers() override;
    int32_t DoProcess(CBufferDescriptor buffer) override;
    // DoProcess on the caller's own descriptor, without the copy of its
    // channel list that a by-value call makes: for hosts that must not
    // allocate while they process.
    int32_t ProcessInPlace(CBufferDescriptor& buffer);

    // Replaces the click sample buffer with `length` samples.
    void SetClick(std::unique_ptr<double[]> samples, int32_t length);
    // Plays `length` samples that the caller owns and keeps unchanged for as
    // long as the effect may play them. Allocates and frees nothing, so that
    // a host may change the click while it processes; a click still sounding
    // stops, since its samples may be about to go.
    void LendClick(const double* samples, int32_t length);
    void SetBeatObserver(CBeatObserver* observer) { m_pBeatObserver = observer; }

    // False before Init and at rates whose audio passes through untouched.
    bool Analysing() const { return m_bAnalysing; }
    // The stream time reached, in seconds: one sample period per frame.
    double StreamTime() const { return m_dTime; }
    double SamplePeriod() const { return m_dSamplePeriod; }

    // Bytes of the arrays Init allocates for the analysis at this rate and
    // envelope rate, with the current quality and periods; the coefficient
    // table that the comb banks are built from counts too.
    uint64_t AnalysisBytes(uint32_t rate, uint32_t envelopeRate) const;

    // Steps of the analysis cycle on a row of scores.
    void Normalize(double* v, int n);
    static int ArgMax(const double* v, int n);
    static double Mean(const double* v, int n);

    // Parameters: set by stream opening, quality and interval before Init
    // (which keeps them within 100 to 200 and 0.02 to 0.04 s), volume and
    // modulation after it.
    double m_dClickVolume = 1.0;
    double m_dUpdateInterval = 0.04;
    int32_t m_nQuality = 100;
    int32_t m_bFreqModulation = 0;

private:
    friend class CCadenzEffectView;
    // Tests place predictions straight into the beat list, and set the
    // energy sum that Normalize reads (tests/dsp only).
    friend struct CCadenzEffectTestAccess;
    // Runs this effect's parts on several threads for the command-line tool
    // (engine/), each member on one thread only.
    friend class CParallelEffect;

    void ProcessPiece(CBufferDescriptor& buffer, int32_t first, int32_t frames);
    void StartBeat();
    void BandStep(int32_t from, int32_t to);
    void BuildSplitter();
    void BuildCombBanks();
    void Analyse();
    // The cycle after the raw energies are in m_pSnapshots: each band's
    // scores, the combined scores and their best candidate (-1: none); clears
    // the phase accumulator.
    int ScoreCycle();
    bool JoinsPhase(int band, int c) const;
    void ReleaseAnalysis();

    using Row = std::unique_ptr<double[]>;

    // Analysis state: the splitter, each band's meter and comb bank, the
    // analysis cycle's candidate periods and scores, the beat list.
    // False until Init has set up an analysis (and for rates below 150 Hz,
    // whose audio passes through untouched).
    bool m_bAnalysing = false;
    double m_dTime = 0.0;
    double m_dSamplePeriod = 0.0;
    double m_dLastAnalysis = 0.0;
    double m_dMonoSample = 0.0;
    int32_t m_nEnvelopeRate = 0;
    double m_dMinPeriod = 0.33;
    double m_dMaxPeriod = 1.3;
    double m_dWindowLength = 0.3;
    double m_dHalfLife = 2.0;
    double m_dBandWeight = 0.1;
    double m_dBandNorm[kBands] = {};
    double m_dEnergySum = 0.0;
    double m_dPrevEnergy[kBands] = {};
    double m_dOnset[kBands] = {};
    CFilterBank m_Splitter;
    CRMSMeter m_Meters[kBands];
    CFilterBank m_CombBanks[kBands];
    Row m_pPeriods;
    std::unique_ptr<int32_t[]> m_pScoreLength;  // floor(p * Ti) per candidate
    std::array<Row, kBands> m_pSnapshots;       // each band's raw energies
    Row m_pScores[kBands];
    Row m_pCombined;
    Row m_pPhaseAcc;
    int32_t m_nPhaseLength = 0;
    double m_dBestPeriod = 0.0;
    CBeatList m_BeatList;

    // Click voice: the click sample buffer, where the current click is, and
    // the modulation filter that moves from beat to beat. The buffer is the
    // effect's own or a lent one; a lend keeps the own one, as freeing it
    // then could be on the host's audio thread.
    Row m_pOwnedClick;
    const double* m_pClick = nullptr;
    int32_t m_nClickLength = 0;
    int32_t m_nClickRemaining = 0;
    double m_dClickSample = 0.0;
    CEffectBWBandPass m_BandPass;
    int32_t m_nModStep = 0;
    int32_t m_nModDir = 1;
    CBeatObserver* m_pBeatObserver = nullptr;

    // Scratch, sized in Init so that DoProcess allocates nothing: the mono
    // mix and the click track of one piece, the splitter outputs of one
    // stretch, the one-frame descriptor the modulation filter works on.
    Row m_pMono;
    Row m_pBands[kBands];
    std::unique_ptr<float[]> m_pClickTrack;
    CBufferDescriptor m_ClickFrame;
};
