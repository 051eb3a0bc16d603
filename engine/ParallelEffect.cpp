/*
 * Copies the input into a ring of chunks and hands each full one to the stage threads started in
 * the constructor. A chunk then passes from counter to counter, m_pushed to m_mixed, and its slot
 * is refilled once the bands and the clicks are done with it, so Push blocks while the ring is
 * full. The first error of a stage is stored, the counters are aborted so that their waits end,
 * and the caller's next check rethrows it.
 */
#include "engine/ParallelEffect.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace {

// Gives 1 for n of 1 or less and 8 for 5; n must not exceed 2^30, the largest power an int32_t
// holds.
int32_t PowerOfTwoAtLeast(int64_t n)
{
    int32_t p = 1;
    while (p < n)
        p *= 2;
    return p;
}

}  // namespace

bool CParallelEffect::Supports(const CCadenzEffect& effect)
{
    return CanRunStreaming(effect);
}

CParallelEffect::CParallelEffect(CCadenzEffect& effect, int channels, Sink sink,
                                 int32_t chunkFrames)
    : m_effect(effect),
      m_stages(effect.Stages()),
      m_nChannels(channels),
      m_sink(std::move(sink)),
      m_nChunkFrames(chunkFrames),
      m_nCallerMode(_mm_getcsr()),
      m_dInterval(effect.m_dUpdateInterval),
      m_startClock(effect.Stages().m_Clock)
{
    if (!Supports(effect) || channels < 1 || chunkFrames < 1)
        throw std::invalid_argument("the effect cannot run on threads");
    CCadenzStages& s = m_stages;
    const auto [hop, longestTap, longestWindow] = StreamExtentOf(s);

    // The history each band keeps: the steps a cycle reads back (up to the
    // longest feedback tap) and the steps between the cycles that can be
    // under way, at most one update interval (and a frame) apart.
    const int64_t cycleFrames = static_cast<int64_t>(std::ceil(m_dInterval / s.m_Clock.SamplePeriod())) + 2;
    const int64_t cycleSteps = cycleFrames / hop + 2;
    // With a hop of 64, a tap of 200 and cycleFrames of 1002, cycleSteps is 17 and the ring 1024,
    // the power above 202 + 32 * 17 = 746.
    m_nRing = PowerOfTwoAtLeast(longestTap + 2 + kRecords * cycleSteps);

    // A band's meter gives a step's value up to one window after the step:
    // the chunks in flight must span a window and more, or the split would
    // wait on the voice, which waits on the bands, which wait on the split.
    const int64_t chunks = (longestWindow + m_nChunkFrames - 1) / m_nChunkFrames + 4;
    m_chunks.resize(static_cast<std::size_t>(chunks));
    const int64_t cyclesPerChunk = m_nChunkFrames / std::max<int64_t>(1, cycleFrames - 2) + 2;
    for (Chunk& c : m_chunks) {
        c.audio.resize(static_cast<std::size_t>(m_nChunkFrames) * channels);
        for (auto& band : c.bands)
            band.resize(static_cast<std::size_t>(m_nChunkFrames));
        c.instants.reserve(static_cast<std::size_t>(cyclesPerChunk));
        c.beats.reserve(16);
    }
    m_records.resize(kRecords);
    for (CycleRecord& r : m_records)
        r.Size(s.m_Cycle.Count());

    // A constructor that throws runs no destructor, and a std::thread destroyed while joinable
    // ends the program: the threads started so far must be stopped and joined here.
    try {
        for (CBandAnalyser& band : s.m_Bands)
            band.StartStreaming(m_nRing);
        UseChosenPaths(s);
        Start([this] { SplitStage(); });
        for (int k = 0; k < kBands; ++k)
            Start([this, k] { BandStage(k); });
        Start([this] { BeatStage(); });
        Start([this] { ClickStage(); });
    } catch (...) {
        AbortAll();
        JoinAll();
        ReturnUnused();
        throw;
    }
}

CParallelEffect::~CParallelEffect()
{
    // Abort comes before join, or a stage still waiting for input would never return; the bands go
    // back only once no thread uses them.
    AbortAll();
    JoinAll();
    ReturnUnused();
}

void CParallelEffect::ReturnUnused()
{
    // No stage has seen a frame: the effect may still process on one thread.
    if (m_nPushedChunks != 0)
        return;
    for (CBandAnalyser& band : m_stages.m_Bands)
        band.StopStreaming();
}

void CParallelEffect::Start(std::function<void()> stage)
{
    m_threads.emplace_back([this, stage = std::move(stage)] {
        try {
            stage();
        } catch (...) {
            Fail(std::current_exception());
        }
    });
}

void CParallelEffect::Fail(std::exception_ptr error)
{
    {
        // Stored before the abort, so that a Push woken by it finds the error to rethrow; later
        // errors are dropped.
        std::lock_guard<std::mutex> lock(m_errorMutex);
        if (!m_error)
            m_error = std::move(error);
    }
    AbortAll();
}

void CParallelEffect::AbortAll()
{
    for (CStageCounter* c : {&m_pushed, &m_split, &m_placed, &m_mixed, &m_released, &m_releasedSteps})
        c->Abort();
    for (int k = 0; k < kBands; ++k) {
        m_bandRead[k].Abort();
        m_bandScored[k].Abort();
    }
}

void CParallelEffect::JoinAll()
{
    for (std::thread& t : m_threads)
        if (t.joinable())
            t.join();
}

void CParallelEffect::ThrowIfFailed()
{
    std::lock_guard<std::mutex> lock(m_errorMutex);
    if (m_error)
        std::rethrow_exception(m_error);
}

bool CParallelEffect::WaitForFreeChunk(int64_t index)
{
    // With 6 chunks, chunk 7 takes the slot of chunk 1 and waits for counts of 2. m_mixed alone is
    // not enough: a chunk without a cycle can be mixed before a slow band has read it.
    const int64_t reused = index - static_cast<int64_t>(m_chunks.size());
    if (reused < 0)
        return true;
    if (!m_mixed.WaitFor(reused + 1))
        return false;
    for (int k = 0; k < kBands; ++k)
        if (!m_bandRead[k].WaitFor(reused + 1))
            return false;
    return true;
}

void CParallelEffect::PublishChunk(bool last)
{
    Chunk& c = ChunkAt(m_nPushedChunks);
    c.frames = m_nFill;
    c.last = last;
    m_nFill = 0;
    // The Set hands the chunk over, so its fields are filled in first.
    m_pushed.Set(++m_nPushedChunks);
}

void CParallelEffect::Push(const float* interleaved, int32_t frames)
{
    if (m_bFinished)
        throw std::logic_error("input after the end of the stream");
    ThrowIfFailed();
    while (frames > 0) {
        // Waits only when a chunk is begun; a partly filled one is already the caller's.
        if (m_nFill == 0 && !WaitForFreeChunk(m_nPushedChunks)) {
            ThrowIfFailed();
            throw std::logic_error("the stream's stages stopped");
        }
        Chunk& c = ChunkAt(m_nPushedChunks);
        const int32_t take = std::min(frames, m_nChunkFrames - m_nFill);
        std::copy_n(interleaved, static_cast<std::size_t>(take) * m_nChannels,
                    c.audio.data() + static_cast<std::size_t>(m_nFill) * m_nChannels);
        interleaved += static_cast<std::size_t>(take) * m_nChannels;
        frames -= take;
        m_nFill += take;
        if (m_nFill == m_nChunkFrames)
            PublishChunk(false);
    }
}

void CParallelEffect::Finish()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    // The stages end only on a chunk marked last, so input that ends on a chunk boundary sends an
    // empty one, which never reaches the sink. If the wait fails, the stages were aborted and
    // there is nothing to publish.
    if (m_nFill > 0 || WaitForFreeChunk(m_nPushedChunks)) {
        PublishChunk(true);
        m_mixed.WaitFor(m_nPushedChunks);
    }
    JoinAll();
    ThrowIfFailed();
}
