// The beat-click effect: analyses the stream and lays a click on each
// detected beat. Its stage objects (CCadenzStages) own the state; this class
// sets them up and runs them frame by frame on the caller's thread.
// docs/analysis.md walks a sample through it.
#pragma once

#include <cstdint>
#include <memory>

#include "cadenz/cadenz.h"
#include "core/BaseEffect.h"
#include "dsp/BeatObserver.h"
#include "dsp/CadenzStages.h"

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
    static constexpr int32_t kSplitFrames = CBandSplitter::kStretch;
    static_assert(kScratchFrames <= CClickVoice::kTrackFrames && kScratchFrames <= CBandSplitter::kMonoFrames);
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
    void SetBeatObserver(CBeatObserver* observer) { m_Stages.m_pBeatObserver = observer; }

    // False before Init and at rates whose audio passes through untouched.
    bool Analysing() const { return m_bAnalysing; }
    // The stream time reached, in seconds: one sample period per frame.
    double StreamTime() const { return m_Stages.m_Clock.Time(); }
    double SamplePeriod() const { return m_Stages.m_Clock.SamplePeriod(); }

    // Bytes of the arrays Init allocates for the analysis at this rate and
    // envelope rate, with the current quality and periods; the coefficient
    // table that the comb banks are built from counts too.
    uint64_t AnalysisBytes(uint32_t rate, uint32_t envelopeRate) const;

    // Steps of the analysis cycle on a row of scores (CCycleScorer's).
    void Normalize(double* v, int n) { m_Stages.m_Cycle.Normalize(v, n); }
    static int ArgMax(const double* v, int n) { return CCycleScorer::ArgMax(v, n); }
    static double Mean(const double* v, int n) { return CCycleScorer::Mean(v, n); }

    // The stage objects as Init left them, for a schedule that runs them on
    // threads of its own (engine/) instead of DoProcess, and for views.
    CCadenzStages& Stages() { return m_Stages; }
    const CCadenzStages& Stages() const { return m_Stages; }

    // Parameters: set by stream opening, quality and interval before Init
    // (which keeps them within 100 to 200 and 0.02 to 0.04 s), volume and
    // modulation after it.
    double m_dClickVolume = 1.0;
    double m_dUpdateInterval = 0.04;
    int32_t m_nQuality = 100;
    int32_t m_bFreqModulation = 0;
    // The tool's tempo range, as beat periods in seconds, set before Init;
    // Init keeps the candidate periods within both and within 0.33 to 1.3 s.
    double m_dPeriodFloor = kLeastPeriod;
    double m_dPeriodCeiling = kMostPeriod;
    static constexpr double kLeastPeriod = 0.33;
    static constexpr double kMostPeriod = 1.3;

private:
    void ProcessPiece(CBufferDescriptor& buffer, int32_t first, int32_t frames);
    void BandStep(int32_t from, int32_t to);
    void BuildCombBanks();
    // AnalysisBytes in two parts: what every analysis takes, and the spread
    // sums of the cycles to come (CCycleSums), which a stream gets only where
    // both fit under kMaxAnalysisBytes: without them its cycles sum their
    // lines at once, to the same bits, and no rate that fits without them
    // is refused.
    uint64_t FixedBytes(uint32_t rate, uint32_t envelopeRate) const;
    uint64_t SpreadBytes(uint32_t rate, uint32_t envelopeRate) const;
    bool SpreadFits(uint32_t rate, uint32_t envelopeRate) const;
    // Slots of the longest resonator line: its order + 1.
    uint64_t LineSlots(uint32_t envelopeRate) const;
    // Cycles awaited at once by each band's spread sums (CCycleSums).
    int32_t PendingCycles(int32_t line, uint32_t rate, uint32_t envelopeRate) const;
    // The clock ahead: a copy of the stream clock put at `frames`.
    void SeedForecast(int64_t frames);
    // Runs the clock ahead until the bands know of every cycle that step k
    // (the next) feeds.
    void Forecast(int64_t k);
    void Analyse();
    void ReleaseAnalysis();

    // False until Init has set up an analysis (and for rates below 150 Hz,
    // whose audio passes through untouched).
    bool m_bAnalysing = false;
    int32_t m_nEnvelopeRate = 0;
    double m_dMinPeriod = 0.33;
    double m_dMaxPeriod = 1.3;
    double m_dWindowLength = 0.3;
    double m_dHalfLife = 2.0;
    double m_dBandWeight = 0.1;
    // floor(p * T) per candidate: the slots each band scores.
    std::unique_ptr<int32_t[]> m_pScoreLength;
    CCadenzStages m_Stages;
    // A copy of the stream clock running more than CycleReach() envelope
    // steps ahead of the bands, with the same additions, so that each band
    // hears of a cycle before the first step that feeds its sums; the
    // interval it ticks with, and its frames. Idle (reach 0) where the
    // bands cannot spread their sums.
    CStreamClock m_Ahead;
    double m_dAheadInterval = 0.0;
    int64_t m_nAheadFrames = 0;
    int32_t m_nCycleReach = 0;
    int32_t m_nHop = 1;
    // Whether the bands spread their sums now: for blocks shorter than the
    // update interval, where a cycle would otherwise load the one block it
    // falls in. A longer block holds a cycle or more anyway, and summing at
    // the cycle costs less there (the lines are read in one sweep). Both
    // give the same bits; a switch on starts from the cycles more than
    // CycleReach() steps away.
    bool m_bSpreading = false;
    bool m_bReseed = false;
};
