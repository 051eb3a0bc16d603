// The stages of CParallelEffect, each on a thread of its own: each runs its
// stage objects' work (engine/StageWork.h) and hands on what the next needs.
#include <algorithm>
#include <deque>
#include <stdexcept>

#include "dsp/FloatControl.h"
#include "engine/ParallelEffect.h"

void CParallelEffect::SplitStage()
{
    CFloatControl control;
    CBandSplitter& split = m_stages.m_Split;
    // The clock runs ahead here to find the frames the cycles fall on; the
    // beats' thread runs the effect's own.
    CStreamClock clock = m_startClock;
    int64_t frame = 0, instants = 0;
    for (int64_t j = 0;; ++j) {
        if (!m_pushed.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        const int32_t n = c.frames;
        double* bands[kBands];
        for (int k = 0; k < kBands; ++k)
            bands[k] = c.bands[k].data();
        SplitStretchesInto(split, c.audio.data(), m_nChannels, n, bands);

        c.firstFrame = frame;
        c.firstInstant = instants;
        c.instants.clear();
        FindCycles(clock, m_dInterval, m_stages.m_Bands[0], frame, n,
                   [&](const StreamInstant& instant) { c.instants.push_back(instant); });
        frame += n;
        instants += static_cast<int64_t>(c.instants.size());
        const bool last = c.last;
        m_split.Set(j + 1);
        if (last)
            return;
    }
}

void CParallelEffect::BandStage(int k)
{
    CFloatControl control;
    CBandWork band(m_stages.m_Bands[k]);
    const int64_t longestTap = band.LongestTap();
    std::deque<PendingCycle> pending;

    // Scores every cycle due at the steps done so far.
    auto scoreDue = [&] {
        while (!pending.empty() && pending.front().steps == band.Steps()) {
            const int64_t index = pending.front().index;
            if (!m_released.WaitFor(index - kRecords + 1))
                return false;
            band.Score(m_records[index % kRecords], k);
            m_bandScored[k].Set(index + 1);
            pending.pop_front();
        }
        return true;
    };
    // The ring slot a step writes must be behind every cycle still to be
    // read back.
    auto mayStep = [&] { return m_releasedSteps.WaitFor(band.Steps() - m_nRing + longestTap + 1); };

    for (int64_t j = 0;; ++j) {
        if (!m_split.WaitFor(j + 1))
            return;
        const Chunk& c = ChunkAt(j);
        for (std::size_t a = 0; a < c.instants.size(); ++a)
            pending.push_back({c.firstInstant + static_cast<int64_t>(a), c.instants[a].steps});
        const bool last = c.last;
        if (!scoreDue())
            return;
        band.Store(c.bands[k].data(), c.frames);
        m_bandRead[k].Set(j + 1);
        if (last)
            band.Finish();
        if (!band.Step(mayStep, scoreDue))
            return;
        if (last)
            break;
    }
    if (!pending.empty())
        throw std::logic_error("an analysis cycle after the last envelope step");
}

void CParallelEffect::BeatStage()
{
    CFloatControl control;
    for (int64_t j = 0;; ++j) {
        if (!m_split.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        c.beats.clear();
        std::size_t next = 0;
        const int64_t lastCycle = c.firstInstant + static_cast<int64_t>(c.instants.size()) - 1;
        const auto nextCycle = [&] { return next < c.instants.size() ? c.instants[next].frame : kNoCycle; };
        const auto combine = [&](double t) {
            if (!Combine(c.firstInstant + static_cast<int64_t>(next), lastCycle, c.instants[next], t))
                return false;
            ++next;
            return true;
        };
        if (!PlaceBeats(m_stages, c.firstFrame, c.frames, nextCycle, combine, c.beats))
            return;
        const bool last = c.last;
        m_placed.Set(j + 1);
        if (last)
            return;
    }
}

void CParallelEffect::ClickStage()
{
    _mm_setcsr(m_nCallerMode);
    CClickVoice& voice = m_stages.m_Voice;
    std::vector<float> track(static_cast<std::size_t>(m_nChunkFrames));
    for (int64_t j = 0;; ++j) {
        if (!m_placed.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        const int32_t n = c.frames;
        if (RenderClicks(voice, m_effect.m_dClickVolume, m_effect.m_bFreqModulation != 0, c.beats, n, track.data()))
            CClickVoice::MixInterleaved(track.data(), c.audio.data(), m_nChannels, n);
        if (n > 0)
            m_sink(c.audio.data(), n);
        // Once handed back, the chunk may be refilled at once.
        const bool last = c.last;
        m_mixed.Set(j + 1);
        if (last)
            return;
    }
}

bool CParallelEffect::Combine(int64_t index, int64_t lastCycle, const StreamInstant& instant, double t)
{
    // A band behind waits to be woken once for the rest of the chunk's
    // cycles, not once each: all are due before the chunk is placed, and a
    // band scores up to kRecords cycles ahead of those released.
    const int64_t through = std::min(lastCycle, index + kRecords / 2);
    for (int k = 0; k < kBands; ++k)
        if (m_bandScored[k].Get() < index + 1 && !m_bandScored[k].WaitFor(through + 1))
            return false;
    CombineCycle(m_stages, m_records[index % kRecords], instant.steps, t);
    m_released.Set(index + 1);
    m_releasedSteps.Set(instant.steps);
    return true;
}
