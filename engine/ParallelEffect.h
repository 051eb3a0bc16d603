// The click effect for the command-line tool, its work spread over threads.
// One thread mixes each frame to mono and splits it into bands; one per band
// runs the band's meter, its resonators and, at each analysis cycle, their
// score sums; one keeps the stream time, scores each cycle, places its beat
// and starts the beats that fall due; one plays the clicks from those
// starts and mixes them in. Nothing upstream waits on what happens
// downstream, and every value comes from the same operations in the same
// order as in CCadenzEffect on one thread: the output and the beats are the
// same bits.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/CadenzEffect.h"
#include "dsp/EffectBWBandPass.h"
#include "engine/CombHistory.h"
#include "engine/StageCounter.h"

class CParallelEffect {
public:
    // Hears every processed frame once, in order, on the clicks' thread:
    // `frames` interleaved frames that stay valid for the call only.
    using Sink = std::function<void(const float* interleaved, int32_t frames)>;
    // Frames handed from stage to stage at a time.
    static constexpr int32_t kChunkFrames = 8192;

    // False where the effect has no analysis (a rate below 150 Hz) or one
    // of another shape than the threads rely on; such a stream runs on one
    // thread as ever.
    static bool Supports(const CCadenzEffect& effect);

    // Runs `effect`, opened for a stream of `channels` channels (settings,
    // click and beat observer in place, nothing processed yet), on threads
    // started here. The effect must outlive this object; its observer hears
    // the beats on a thread of the stages.
    CParallelEffect(CCadenzEffect& effect, int channels, Sink sink,
                    int32_t chunkFrames = kChunkFrames);
    ~CParallelEffect();
    CParallelEffect(const CParallelEffect&) = delete;
    CParallelEffect& operator=(const CParallelEffect&) = delete;

    // Takes `frames` interleaved frames; waits while the stages are full.
    void Push(const float* interleaved, int32_t frames);
    // The end of the input: returns once the sink has had every frame.
    // Push and Finish rethrow the first error of any stage (the sink's too).
    void Finish();

private:
    static constexpr int kBands = CCadenzEffect::kBands;
    // Analysis cycles whose scores can be under way at once.
    static constexpr int32_t kRecords = 32;

    struct Instant {
        int64_t frame;  // of the stream, counted from 0
        int64_t steps;  // envelope steps done by the end of that frame
    };
    // A beat that starts on `frame` of its chunk, with the modulation
    // filter's setting from then on.
    struct BeatStart {
        int32_t frame;
        int32_t centre;
        int32_t bandwidth;
    };
    struct PendingCycle {
        int64_t index;
        int64_t steps;
    };
    struct Chunk {
        std::vector<float> audio;  // interleaved
        std::array<std::vector<double>, kBands> bands;
        std::vector<Instant> instants;
        std::vector<BeatStart> beats;
        int64_t firstFrame = 0;
        int64_t firstInstant = 0;
        int32_t frames = 0;
        bool last = false;
    };
    // One cycle's share of each band: raw energies and the band's RMS.
    struct Record {
        std::array<std::vector<double>, kBands> raw;
        std::array<double, kBands> energy{};
    };

    void SplitStage();
    // The mono mix of n interleaved frames.
    void MonoMix(const float* audio, int32_t n, double* mono) const;
    void BandStage(int band);
    void BeatStage();
    void ClickStage();
    // The analysis cycle at `instant` and stream time `t` on the beats'
    // thread; false if aborted.
    bool Combine(int64_t index, const Instant& instant, double t);
    // The click track of `count` frames from the click and the modulation
    // filter where they stand.
    void RenderClicks(float* track, int32_t count);

    Chunk& ChunkAt(int64_t index) { return m_chunks[index % m_chunks.size()]; }
    bool WaitForFreeChunk(int64_t index);
    void PublishChunk(bool last);
    void Start(std::function<void()> stage);
    void Fail(std::exception_ptr error);
    void AbortAll();
    void JoinAll();
    void ThrowIfFailed();

    CCadenzEffect& m_effect;
    const int m_nChannels;
    const Sink m_sink;
    const int32_t m_nChunkFrames;
    const unsigned m_nCallerMode;  // the floating-point mode the clicks are mixed in
    // The stream time and the last cycle's time as the effect started.
    const double m_dStartTime;
    const double m_dStartCycle;
    // The clicks' own copies of the click's place and the modulation filter.
    int32_t m_nClickRemaining = 0;
    CEffectBWBandPass m_ClickFilter;
    int32_t m_nHop = 1;
    int32_t m_nRing = 1;
    std::vector<Chunk> m_chunks;
    std::vector<Record> m_records;
    std::array<CCombHistory, kBands> m_combs;

    // Chunks through each stage (pushed, split, read by each band, their
    // beats placed, their clicks mixed in); cycles scored by each band and
    // in full; the envelope steps of the last cycle scored in full, below
    // which the resonators' history may be overwritten.
    CStageCounter m_pushed;
    CStageCounter m_split;
    std::array<CStageCounter, kBands> m_bandRead;
    CStageCounter m_placed;
    CStageCounter m_mixed;
    std::array<CStageCounter, kBands> m_bandScored;
    CStageCounter m_released;
    CStageCounter m_releasedSteps;

    int64_t m_nPushedChunks = 0;  // Push's and Finish's own
    int32_t m_nFill = 0;
    bool m_bFinished = false;

    std::mutex m_errorMutex;
    std::exception_ptr m_error;
    std::vector<std::thread> m_threads;
};
