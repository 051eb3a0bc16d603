#include "engine/InlineEffect.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "dsp/FloatControl.h"

CInlineEffect::CInlineEffect(CCadenzEffect& effect, int channels, Sink sink, int32_t pieceFrames)
    : m_effect(effect),
      m_stages(effect.Stages()),
      m_nChannels(channels),
      m_sink(std::move(sink)),
      m_nPieceFrames(pieceFrames),
      m_dInterval(effect.m_dUpdateInterval),
      m_ahead(effect.Stages().m_Clock)
{
    if (!Supports(effect) || channels < 1 || pieceFrames < 1)
        throw std::invalid_argument("the effect cannot run in the streaming form");
    CCadenzStages& s = m_stages;
    const auto [hop, longestTap, longestWindow] = StreamExtentOf(s);

    // A band has every step's value a window after the step: once the beats
    // have caught up, the frames still waiting for them span a window at
    // most, and a piece comes on top.
    m_nRingFrames = longestWindow + pieceFrames + hop;
    // The cycles those frames may hold: a cycle falls every update interval,
    // a frame or so either way.
    const double perCycle = m_dInterval / s.m_Clock.SamplePeriod();
    const auto fewestApart = std::max<int64_t>(1, static_cast<int64_t>(std::floor(perCycle)) - 1);
    const auto mostApart = static_cast<int64_t>(std::ceil(perCycle)) + 2;
    m_cycles.resize(static_cast<std::size_t>(m_nRingFrames / fewestApart + 3));
    for (Cycle& c : m_cycles)
        c.record.Size(s.m_Cycle.Count());
    // The history a cycle reads back (up to the longest tap) from its step,
    // while the bands run on through the frames waiting and the steps
    // since the last cycle run.
    m_nRingSteps = static_cast<int32_t>(longestTap + 6 + (m_nRingFrames + mostApart) / hop);

    m_audio.resize(static_cast<std::size_t>(m_nRingFrames) * channels);
    m_track.resize(static_cast<std::size_t>(m_nRingFrames));
    m_beats.reserve(16);
    m_bands.reserve(kBands);
    try {
        for (CBandAnalyser& band : s.m_Bands) {
            band.StartStreaming(m_nRingSteps);
            m_bands.emplace_back(band);
        }
    } catch (...) {
        // Out of memory for a history: the effect stays in its own form.
        for (CBandAnalyser& band : s.m_Bands)
            band.StopStreaming();
        throw;
    }
    UseChosenPaths(s);
    m_nLongestTap = m_bands[0].LongestTap();
    for (const CBandWork& band : m_bands)
        m_nLongestTap = std::max<int64_t>(m_nLongestTap, band.LongestTap());
}

CInlineEffect::~CInlineEffect()
{
    // No stage has seen a frame: the effect may still process on its own.
    if (m_nStored != 0)
        return;
    for (CBandAnalyser& band : m_stages.m_Bands)
        band.StopStreaming();
}

void CInlineEffect::Run(const std::function<void()>& work)
{
    try {
        work();
    } catch (...) {
        // The stages stand somewhere within a piece: nothing more can run.
        m_error = std::current_exception();
        throw;
    }
}

void CInlineEffect::Push(const float* interleaved, int32_t frames)
{
    ThrowIfClosed();
    while (frames > 0) {
        int32_t room = 0;
        float* space = Space(room);
        const int32_t take = std::min(frames, room);
        std::copy_n(interleaved, static_cast<std::size_t>(take) * m_nChannels, space);
        interleaved += static_cast<std::size_t>(take) * m_nChannels;
        frames -= take;
        Commit(take);
    }
}

void CInlineEffect::ThrowIfClosed() const
{
    if (m_bFinished)
        throw std::logic_error("input after the end of the stream");
    if (m_error)
        std::rethrow_exception(m_error);
}

float* CInlineEffect::Space(int32_t& frames)
{
    ThrowIfClosed();
    const auto at = static_cast<int32_t>(m_nStored % m_nRingFrames);
    // The ring has room for a piece once the beats have caught up, but
    // for a piece's frames no further than its end.
    frames = std::min(m_nPieceFrames, m_nRingFrames - at);
    return m_audio.data() + static_cast<std::size_t>(at) * m_nChannels;
}

void CInlineEffect::Commit(int32_t frames)
{
    ThrowIfClosed();
    Run([&] {
        const auto at = static_cast<int32_t>(m_nStored % m_nRingFrames);
        if (frames < 0 || frames > std::min(m_nPieceFrames, m_nRingFrames - at))
            throw std::logic_error("more frames committed than there was space for");
        if (m_nStored + frames - m_nMixed > m_nRingFrames)
            throw std::logic_error("the frames awaiting their beats overran the ring");
        if (frames == 0)
            return;
        Ahead(at, frames);
        Behind();
    });
}

void CInlineEffect::Finish()
{
    if (m_bFinished)
        return;
    m_bFinished = true;
    if (m_error)
        std::rethrow_exception(m_error);
    Run([&] {
        {
            CFloatControl control;
            for (int k = 0; k < kBands; ++k) {
                m_bands[k].Finish();
                StepBand(k);
                if (m_nScored[k] != m_nFound)
                    throw std::logic_error("an analysis cycle after the last envelope step");
            }
        }
        Behind();
    });
}

void CInlineEffect::Ahead(int32_t at, int32_t n)
{
    CFloatControl control;
    // The cycles of these frames first: a band may be due to score one
    // before its next step.
    FindCycles(m_ahead, m_dInterval, m_stages.m_Bands[0], m_nStored, n, [&](const StreamInstant& instant) {
        if (m_nFound - m_nCombined >= static_cast<int64_t>(m_cycles.size()))
            throw std::logic_error("more analysis cycles under way than kept");
        CycleAt(m_nFound++).instant = instant;
    });
    for (int k = 0; k < kBands; ++k)
        ScoreDue(k);
    CBandSplitter& split = m_stages.m_Split;
    SplitStretches(split, m_audio.data() + static_cast<std::size_t>(at) * m_nChannels, m_nChannels, n,
                   [&](int32_t, int32_t run) {
                       for (int k = 0; k < kBands; ++k) {
                           m_bands[k].Store(split.Band(k), run);
                           StepBand(k);
                       }
                   });
    m_nStored += n;
}

void CInlineEffect::ScoreDue(int k)
{
    CBandWork& band = m_bands[k];
    while (m_nScored[k] < m_nFound && CycleAt(m_nScored[k]).instant.steps == band.Steps()) {
        band.Score(CycleAt(m_nScored[k]).record, k);
        ++m_nScored[k];
    }
}

void CInlineEffect::StepBand(int k)
{
    CBandWork& band = m_bands[k];
    band.Step(
        [&] {
            // The history's row this step writes must be behind every cycle
            // still to be read back, as the threads wait for.
            if (band.Steps() - m_nRingSteps + m_nLongestTap + 1 > m_nReleasedSteps)
                throw std::logic_error("the comb history overran a cycle still to be read");
            return true;
        },
        [&] {
            ScoreDue(k);
            return true;
        });
}

void CInlineEffect::Behind()
{
    int64_t scored = m_nFound;
    for (int k = 0; k < kBands; ++k)
        scored = std::min(scored, m_nScored[k]);
    // Up to the first cycle some band has still to score, not into it.
    const int64_t limit = scored < m_nFound ? CycleAt(scored).instant.frame : m_nStored;
    const auto nextCycle = [&] { return m_nCombined < m_nFound ? CycleAt(m_nCombined).instant.frame : kNoCycle; };
    const auto combine = [&](double t) {
        const Cycle& c = CycleAt(m_nCombined);
        CombineCycle(m_stages, c.record, c.instant.steps, t);
        m_nReleasedSteps = c.instant.steps;
        ++m_nCombined;
        return true;
    };
    while (m_nMixed < limit) {
        const auto at = static_cast<int32_t>(m_nMixed % m_nRingFrames);
        const auto n = static_cast<int32_t>(std::min<int64_t>(limit - m_nMixed, m_nRingFrames - at));
        m_beats.clear();
        {
            CFloatControl control;
            PlaceBeats(m_stages, m_nMixed, n, nextCycle, combine, m_beats);
        }
        float* audio = m_audio.data() + static_cast<std::size_t>(at) * m_nChannels;
        if (RenderClicks(m_stages.m_Voice, m_effect.m_dClickVolume, m_effect.m_bFreqModulation != 0, m_beats, n,
                         m_track.data()))
            CClickVoice::MixInterleaved(m_track.data(), audio, m_nChannels, n);
        m_nMixed += n;
        m_sink(audio, n);
    }
}
