// The work of each stage of the streaming schedule on a piece of the
// stream, free of any schedule: the split of a run of frames, a band's
// stores, steps and score sums, the beats and cycles of a run, its clicks.
// CParallelEffect runs it on threads of its own, CInlineEffect on the
// caller's thread: the same calls in the same order on each object give
// both the bits of the effect on one thread.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "dsp/CadenzEffect.h"

// Whether the stage objects of `effect` can run in the streaming form: an
// analysis, nothing processed yet, bands that share the hop and can stream.
bool CanRunStreaming(const CCadenzEffect& effect);

// What a schedule sizes its buffers by: the bands' shared hop, the longest
// feedback tap of their combs and the longest meter window.
struct StreamExtent {
    int32_t hop;
    int32_t longestTap;
    int32_t longestWindow;
};
StreamExtent StreamExtentOf(const CCadenzStages& s);

// The splitter and the cycle scorer on the vector path the streaming form
// chooses (CADENZ_SIMD caps it); the plug-in's objects keep the widest.
void UseChosenPaths(CCadenzStages& s);

// A frame an analysis cycle falls on, and the envelope steps done by its end.
struct StreamInstant {
    int64_t frame;  // of the stream, counted from 0
    int64_t steps;
};

// One cycle's share of each band: raw scores and the band's share of the
// energy sum at the cycle's step.
struct CycleRecord {
    std::array<std::vector<double>, CCadenzEffect::kBands> raw;
    std::array<double, CCadenzEffect::kBands> share{};

    void Size(int32_t candidates)
    {
        for (auto& r : raw)
            r.resize(static_cast<std::size_t>(candidates));
    }
};

// Mixes and splits n frames of `channels` interleaved samples stretch by
// stretch; take(at, run) then finds the bands' outputs of frames
// [at, at + run) in split.Band(k)[0..run-1].
template <class Take>
void SplitStretches(CBandSplitter& split, const float* audio, int channels, int32_t n, Take&& take)
{
    for (int32_t at = 0; at < n; at += CBandSplitter::kStretch) {
        const int32_t run = std::min(CBandSplitter::kStretch, n - at);
        split.MixInterleaved(audio + static_cast<std::size_t>(at) * channels, channels, run);
        split.Split(0, run);
        take(at, run);
    }
}

// The same, each band's outputs of the n frames into bands[k][0..n-1],
// straight from the splitter: for a caller that keeps the bands itself.
inline void SplitStretchesInto(CBandSplitter& split, const float* audio, int channels, int32_t n,
                               double* const* bands)
{
    for (int32_t at = 0; at < n; at += CBandSplitter::kStretch) {
        const int32_t run = std::min(CBandSplitter::kStretch, n - at);
        split.MixInterleaved(audio + static_cast<std::size_t>(at) * channels, channels, run);
        double* out[CBandSplitter::kBands];
        for (int k = 0; k < CBandSplitter::kBands; ++k)
            out[k] = bands[k] + at;
        split.SplitInto(0, run, out);
    }
}

// The cycles among the n frames from `frame` on, found by a copy of the
// stream clock running ahead; found(instant) hears each. The bands share
// the hop: `steps` (any of them, read only) tells the steps of all.
template <class Found>
void FindCycles(CStreamClock& clock, double interval, const CBandAnalyser& steps, int64_t frame,
                int32_t n, Found&& found)
{
    for (int32_t i = 0; i < n;) {
        const int32_t k = clock.TickToCycle(n - i, interval);
        if (k == n - i)
            break;
        i += k;
        found(StreamInstant{frame + i, steps.StepsAfter(frame + i + 1)});
        ++i;
    }
}

// One band in the streaming form: the RMS values its meter finishes, the
// envelope steps on them, and a cycle's score sums at its step.
class CBandWork {
public:
    explicit CBandWork(CBandAnalyser& band) : m_band(band) {}

    // Stores n splitter outputs; the values finished meanwhile wait for Step.
    void Store(const double* x, int32_t n) { m_band.StreamStore(x, n, m_values); }
    // The end of the input: the values of the hops stored in full.
    void Finish() { m_band.StreamFinish(m_values); }
    // The steps on the values stored, in order: mayStep() before each (the
    // history's row it writes must be free), scoreDue() after each; false,
    // and the values are dropped, as soon as either says false.
    template <class MayStep, class ScoreDue>
    bool Step(MayStep&& mayStep, ScoreDue&& scoreDue)
    {
        bool going = true;
        for (const double v : m_values) {
            if (!mayStep()) {
                going = false;
                break;
            }
            m_dShare = m_band.StreamStep(v);
            if (!scoreDue()) {
                going = false;
                break;
            }
        }
        m_values.clear();
        return going;
    }
    // The scores of the cycle due at the steps done, with the share of the
    // latest step, into band k's part of `record`.
    void Score(CycleRecord& record, int k) const
    {
        m_band.FourthPowerSums(record.raw[k].data());
        record.share[k] = m_dShare;
    }
    int64_t Steps() const { return m_band.Steps(); }
    int32_t LongestTap() const { return m_band.LongestTap(); }

private:
    CBandAnalyser& m_band;
    double m_dShare = 0.0;  // of the latest envelope step
    std::vector<double> m_values;
};

// The n frames from `firstFrame` on as the effect takes a frame, the click
// aside: the effect's clock on, a beat falling due (its frame, counted from
// firstFrame, into `beats`; the observer hears it), then the cycle due on
// that frame. nextCycle() tells the frame of the next cycle to run;
// combine(t) runs it at stream time t, false to stop (then so does this).
template <class NextCycle, class Combine>
bool PlaceBeats(CCadenzStages& s, int64_t firstFrame, int32_t n, NextCycle&& nextCycle,
                Combine&& combine, std::vector<int32_t>& beats)
{
    // The effect's clock follows the one that found the cycles. It runs on
    // to a beat falling due or to the next cycle's frame, whichever comes
    // first: on the cycle's frame the beat comes first, as frame by frame.
    CStreamClock& clock = s.m_Clock;
    int64_t due = nextCycle();
    for (int32_t i = 0; i < n;) {
        if (due < firstFrame + i)
            throw std::logic_error("an analysis cycle on a frame already placed");
        // The frames through the next cycle's, or to the end.
        const int32_t to = due - firstFrame < n ? static_cast<int32_t>(due - firstFrame) + 1 : n;
        double beat = 0.0;
        i += s.m_Cycle.AdvanceToBeat(clock, to - i, beat);
        if (beat != 0) {
            if (s.m_pBeatObserver != nullptr)
                s.m_pBeatObserver->OnBeat(beat, s.m_Cycle.BestPeriod());
            beats.push_back(i - 1);
        }
        if (firstFrame + i - 1 == due) {
            clock.MarkCycle();
            if (!combine(clock.Time()))
                return false;
            due = nextCycle();
        }
    }
    return true;
}

// The frame of no cycle, for nextCycle() with none to come.
inline constexpr int64_t kNoCycle = std::numeric_limits<int64_t>::max();

// The analysis cycle of `record`, scored by every band after `steps`
// envelope steps, at stream time t; the bands' lines are read back from
// their history as they stood then.
void CombineCycle(CCadenzStages& s, const CycleRecord& record, int64_t steps, double t);

// The click track of n frames whose beats start on the frames `beats`
// (ascending, below n) into track[0..n-1], in the analysis's
// floating-point mode; the caller mixes it in, in its own. False, and the
// track is left alone, where it would be silence throughout: no click to
// play, now or at a beat, and no filter (as with --no-audio); there is
// then nothing to mix in.
bool RenderClicks(CClickVoice& voice, double volume, bool modulation, const std::vector<int32_t>& beats,
                  int32_t n, float* track);
