// The click effect's stage objects in their streaming form (as
// CParallelEffect runs them), run in the caller's thread: for a stream with
// no core to spare, where the streaming form costs less than the effect's
// own one-thread form and threads would only add waits and wake-ups.
// Each Push (or Commit) runs the split and the bands ahead on its frames,
// a piece at a time; the beats and the clicks follow behind, as far as
// every band has scored every cycle (a band's meter gives a step's value
// up to one window after the step).
// The frames in between wait in a ring; Finish drains it. The same calls on
// the same objects as on threads: the output and the beats are the same bits.
// Thread: one at a time; the sink and the beat observer hear on the caller's.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include "dsp/CadenzEffect.h"
#include "engine/StageWork.h"

class CInlineEffect {
public:
    // Hears every processed frame once, in order, from within Push, Commit
    // or Finish: `frames` interleaved frames that stay valid for the call
    // only.
    using Sink = std::function<void(const float* interleaved, int32_t frames)>;
    // Frames the split and bands take at a time: what runs ahead of the
    // beats beyond a window.
    static constexpr int32_t kPieceFrames = 8192;

    // As CParallelEffect::Supports.
    static bool Supports(const CCadenzEffect& effect) { return CanRunStreaming(effect); }

    // Runs `effect`, opened for a stream of `channels` channels (settings,
    // click and beat observer in place, nothing processed yet): from the
    // first input on, this object runs its stage objects, and the effect
    // must outlive it and process nothing itself.
    CInlineEffect(CCadenzEffect& effect, int channels, Sink sink, int32_t pieceFrames = kPieceFrames);
    // An effect that had no input may still process on its own.
    ~CInlineEffect();
    CInlineEffect(const CInlineEffect&) = delete;
    CInlineEffect& operator=(const CInlineEffect&) = delete;

    // Takes `frames` interleaved frames; the sink hears those whose beats
    // are known.
    void Push(const float* interleaved, int32_t frames);
    // Push without the copy: where up to `frames` (set here, at least one)
    // interleaved frames may be written, then Commit for those written.
    // The place stays valid until the next call.
    float* Space(int32_t& frames);
    void Commit(int32_t frames);
    // The end of the input: returns once the sink has had every frame.
    // Push, Commit and Finish throw the sink's error, and once one has, so
    // does every later call.
    void Finish();

private:
    static constexpr int kBands = CCadenzEffect::kBands;

    struct Cycle {
        StreamInstant instant;
        CycleRecord record;
    };

    // The split and the bands on n frames just stored at the ring's `at`.
    void Ahead(int32_t at, int32_t n);
    // Scores the cycles due at band k's steps so far.
    void ScoreDue(int k);
    // A band's steps so far, each cycle scored as soon as it is due.
    void StepBand(int k);
    // The beats and clicks of the frames whose cycles every band has scored.
    void Behind();
    // Runs work, its error kept for every later call.
    void Run(const std::function<void()>& work);
    void ThrowIfClosed() const;

    Cycle& CycleAt(int64_t index) { return m_cycles[static_cast<std::size_t>(index % m_cycles.size())]; }

    CCadenzEffect& m_effect;
    CCadenzStages& m_stages;
    const int m_nChannels;
    const Sink m_sink;
    const int32_t m_nPieceFrames;
    const double m_dInterval;  // the effect's update interval
    // The clock ahead, which finds the frames the cycles fall on; the
    // beats run the effect's own behind it.
    CStreamClock m_ahead;
    std::vector<CBandWork> m_bands;
    int32_t m_nRingSteps = 1;  // of each band's comb history
    int64_t m_nLongestTap = 0;

    // Frames stored (the split has had them) and those mixed and handed on;
    // the frames in between, interleaved, in a ring of m_nRingFrames.
    int64_t m_nStored = 0;
    int64_t m_nMixed = 0;
    int32_t m_nRingFrames = 1;
    std::vector<float> m_audio;
    std::vector<float> m_track;
    std::vector<int32_t> m_beats;

    // Cycles found, scored by each band, run in full; the envelope steps of
    // the last run in full, below which the histories may be overwritten.
    std::vector<Cycle> m_cycles;
    int64_t m_nFound = 0;
    int64_t m_nScored[kBands] = {};
    int64_t m_nCombined = 0;
    int64_t m_nReleasedSteps = 0;

    bool m_bFinished = false;
    std::exception_ptr m_error;
};
