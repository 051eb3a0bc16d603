// The stages of CParallelEffect, each on a thread of its own: each runs its
// stage objects and hands on what the next needs.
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
    // The bands share the hop: band 0 tells the steps of all (read only).
    const CBandAnalyser& steps = m_stages.m_Bands[0];
    const double interval = m_dInterval;
    int64_t frame = 0, instants = 0;
    for (int64_t j = 0;; ++j) {
        if (!m_pushed.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        const int32_t n = c.frames;
        for (int32_t at = 0; at < n; at += CBandSplitter::kStretch) {
            const int32_t run = std::min(CBandSplitter::kStretch, n - at);
            split.MixInterleaved(c.audio.data() + static_cast<std::size_t>(at) * m_nChannels,
                                 m_nChannels, run);
            split.Split(0, run);
            for (int k = 0; k < kBands; ++k)
                std::copy_n(split.Band(k), run, c.bands[k].data() + at);
        }

        c.firstFrame = frame;
        c.firstInstant = instants;
        c.instants.clear();
        for (int32_t i = 0; i < n;) {
            const int32_t k = clock.TickToCycle(n - i, interval);
            if (k == n - i)
                break;
            i += k;
            c.instants.push_back({frame + i, steps.StepsAfter(frame + i + 1)});
            ++i;
        }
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
    CBandAnalyser& band = m_stages.m_Bands[k];
    const int64_t longestTap = band.LongestTap();
    double share = 0.0;  // of the latest envelope step
    std::deque<PendingCycle> pending;
    std::vector<double> values;

    // Scores every cycle due at the steps done so far.
    auto scoreDue = [&] {
        while (!pending.empty() && pending.front().steps == band.Steps()) {
            const int64_t index = pending.front().index;
            if (!m_released.WaitFor(index - kRecords + 1))
                return false;
            Record& r = m_records[index % kRecords];
            band.FourthPowerSums(r.raw[k].data());
            r.share[k] = share;
            m_bandScored[k].Set(index + 1);
            pending.pop_front();
        }
        return true;
    };
    auto step = [&](double value) {
        // The ring slot this step writes must be behind every cycle still
        // to be read back.
        if (!m_releasedSteps.WaitFor(band.Steps() - m_nRing + longestTap + 1))
            return false;
        share = band.StreamStep(value);
        return scoreDue();
    };

    for (int64_t j = 0;; ++j) {
        if (!m_split.WaitFor(j + 1))
            return;
        const Chunk& c = ChunkAt(j);
        for (std::size_t a = 0; a < c.instants.size(); ++a)
            pending.push_back({c.firstInstant + static_cast<int64_t>(a), c.instants[a].steps});
        const bool last = c.last;
        if (!scoreDue())
            return;
        band.StreamStore(c.bands[k].data(), c.frames, values);
        m_bandRead[k].Set(j + 1);
        if (last)
            band.StreamFinish(values);
        for (double v : values)
            if (!step(v))
                return;
        values.clear();
        if (last)
            break;
    }
    if (!pending.empty())
        throw std::logic_error("an analysis cycle after the last envelope step");
}

void CParallelEffect::BeatStage()
{
    CFloatControl control;
    CCadenzStages& s = m_stages;
    for (int64_t j = 0;; ++j) {
        if (!m_split.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        c.beats.clear();
        std::size_t next = 0;
        // The effect's clock follows the split's, which found the cycles.
        CStreamClock& clock = s.m_Clock;
        // A frame as the effect takes it, the click aside: a beat falling
        // due, then the cycle due on the same frame.
        for (int32_t i = 0; i < c.frames; ++i) {
            clock.Advance();
            const double beat = s.m_Cycle.Due(clock.Time(), clock.SamplePeriod());
            if (beat != 0) {
                if (s.m_pBeatObserver != nullptr)
                    s.m_pBeatObserver->OnBeat(beat, s.m_Cycle.BestPeriod());
                c.beats.push_back(i);
            }
            if (next < c.instants.size() && c.instants[next].frame == c.firstFrame + i) {
                clock.MarkCycle();
                const int64_t lastCycle = c.firstInstant + static_cast<int64_t>(c.instants.size()) - 1;
                if (!Combine(c.firstInstant + static_cast<int64_t>(next), lastCycle, c.instants[next], clock.Time()))
                    return;
                ++next;
            }
        }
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
        {
            CFloatControl control;
            const double volume = m_effect.m_dClickVolume;
            const bool modulation = m_effect.m_bFreqModulation != 0;
            int32_t i = 0;
            for (const int32_t beat : c.beats) {
                voice.Render(track.data() + i, beat - i, volume, modulation);
                voice.StartBeat();
                i = beat;
            }
            voice.Render(track.data() + i, n - i, volume, modulation);
        }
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

bool CParallelEffect::Combine(int64_t index, int64_t lastCycle, const Instant& instant, double t)
{
    // A band behind waits to be woken once for the rest of the chunk's
    // cycles, not once each: all are due before the chunk is placed, and a
    // band scores up to kRecords cycles ahead of those released.
    const int64_t through = std::min(lastCycle, index + kRecords / 2);
    for (int k = 0; k < kBands; ++k)
        if (m_bandScored[k].Get() < index + 1 && !m_bandScored[k].WaitFor(through + 1))
            return false;
    CCycleScorer& cycle = m_stages.m_Cycle;
    const Record& r = m_records[index % kRecords];
    for (int k = 0; k < kBands; ++k)
        std::copy(r.raw[k].begin(), r.raw[k].end(), cycle.Snapshot(k));
    // The energy sum of the last envelope step, if there was one.
    if (instant.steps > 0)
        cycle.SetEnergies(r.share.data());
    // The bands' lines read back from their history as they stood then.
    cycle.Cycle(t, m_stages.m_Bands.data(), instant.steps);
    m_released.Set(index + 1);
    m_releasedSteps.Set(instant.steps);
    return true;
}
