// The click effect for the command-line tool, its stage objects
// (CCadenzStages) run on threads of their own: this class holds only the
// schedule, the threads, the chunks handed between them and the counters
// they wait on. One thread runs the band splitter (and a copy of the clock
// that finds where the cycles fall); one per band runs its band analyser in
// the streaming form, and at each cycle its score sums; one runs the clock
// and the cycle scorer with the beat list; one runs the click voice and
// mixes the clicks in. Nothing upstream waits on what happens downstream,
// and each object does what it does on one thread, in the same order: the
// output and the beats are the same bits.
#pragma once

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dsp/CadenzEffect.h"
#include "dsp/StreamClock.h"
#include "engine/StageCounter.h"
#include "engine/StageWork.h"

class CParallelEffect {
public:
    // Hears every processed frame once, in order, on the clicks' thread:
    // `frames` interleaved frames that stay valid for the call only.
    using Sink = std::function<void(const float* interleaved, int32_t frames)>;
    // Frames handed from stage to stage at a time. Each hand-over can wake
    // a sleeping thread, some microseconds of the waker's time (far more in
    // a virtual machine), on the split's thread, which sets the pace: at
    // 0.74 s of 44.1 kHz a chunk that stays small beside the work (a 180 s
    // song ran a quarter faster on 7 cores than with 8192), for some 6 MB
    // more of chunks in flight.
    static constexpr int32_t kChunkFrames = 32768;

    // False where the effect has no analysis (a rate below 150 Hz) or one
    // of another shape than the threads rely on; such a stream runs on one
    // thread as ever.
    static bool Supports(const CCadenzEffect& effect);

    // Runs `effect`, opened for a stream of `channels` channels (settings,
    // click and beat observer in place, nothing processed yet), on threads
    // started here, which from then on own its stage objects: the effect
    // must outlive this object and process nothing itself, unless this
    // object goes (or fails to start) before any input. Its observer
    // hears the beats on the beat list's thread, where the click voice's
    // state is not to be read.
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

    struct PendingCycle {
        int64_t index;
        int64_t steps;
    };
    struct Chunk {
        std::vector<float> audio;  // interleaved
        std::array<std::vector<double>, kBands> bands;
        std::vector<StreamInstant> instants;
        std::vector<int32_t> beats;  // the frames of the chunk a beat starts on
        int64_t firstFrame = 0;
        int64_t firstInstant = 0;
        int32_t frames = 0;
        bool last = false;
    };

    void SplitStage();
    void BandStage(int band);
    void BeatStage();
    void ClickStage();
    // The analysis cycle at `instant` and stream time `t` on the beats'
    // thread, once every band has its sums; false if aborted.
    bool Combine(int64_t index, int64_t lastCycle, const StreamInstant& instant, double t);

    Chunk& ChunkAt(int64_t index) { return m_chunks[index % m_chunks.size()]; }
    bool WaitForFreeChunk(int64_t index);
    void PublishChunk(bool last);
    void Start(std::function<void()> stage);
    void Fail(std::exception_ptr error);
    void AbortAll();
    void JoinAll();
    // Hands the stage objects back to the effect's own use, if unused.
    void ReturnUnused();
    void ThrowIfFailed();

    CCadenzEffect& m_effect;
    CCadenzStages& m_stages;
    const int m_nChannels;
    const Sink m_sink;
    const int32_t m_nChunkFrames;
    const unsigned m_nCallerMode;  // the floating-point mode the clicks are mixed in
    const double m_dInterval;      // the effect's update interval
    // The clock as the effect started, for the split to run ahead with.
    const CStreamClock m_startClock;
    int32_t m_nRing = 1;
    std::vector<Chunk> m_chunks;
    std::vector<CycleRecord> m_records;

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
