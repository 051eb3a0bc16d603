/*
 * Checks whether an effect can stream, measures what a schedule must buffer, and does the two
 * steps that join the bands' work again: a cycle scored from all the bands' sums, and the click
 * track rendered from the beats found.
 */
#include "engine/StageWork.h"

#include <algorithm>

#include "dsp/FloatControl.h"
#include "dsp/SimdPath.h"

bool CanRunStreaming(const CCadenzEffect& effect)
{
    if (!effect.Analysing() || effect.StreamTime() != 0.0)
        return false;
    const CCadenzStages& s = effect.Stages();
    // The hops must match because FindCycles asks one band for the step count of all.
    for (const CBandAnalyser& band : s.m_Bands)
        if (band.Meter().Hop() != s.m_Bands[0].Meter().Hop() || !band.CanStream())
            return false;
    return true;
}

StreamExtent StreamExtentOf(const CCadenzStages& s)
{
    StreamExtent e{s.m_Bands[0].Meter().Hop(), 0, 0};
    for (const CBandAnalyser& band : s.m_Bands) {
        e.longestTap = std::max(e.longestTap, band.CombBank().Filter(0).Order());
        e.longestWindow = std::max(e.longestWindow, band.Meter().Length());
    }
    return e;
}

void UseChosenPaths(CCadenzStages& s)
{
    const ESimdPath path = ChosenSimdPath();
    s.m_Split.UsePath(path);
    s.m_Cycle.UsePath(path);
}

void CombineCycle(CCadenzStages& s, const CycleRecord& record, int64_t steps, double t)
{
    CCycleScorer& cycle = s.m_Cycle;
    // Each band's raw scores go into the scorer's own snapshot, so the record can be reused once
    // this returns.
    for (int k = 0; k < CCadenzEffect::kBands; ++k)
        std::copy(record.raw[k].begin(), record.raw[k].end(), cycle.Snapshot(k));
    // The energy sum of the last envelope step, if there was one.
    if (steps > 0)
        cycle.SetEnergies(record.share.data());
    cycle.Cycle(t, s.m_Bands.data(), steps);
}

bool RenderClicks(CClickVoice& voice, double volume, bool modulation, const std::vector<int32_t>& beats,
                  int32_t n, float* track)
{
    // Most pieces of a stream lie between clicks: nothing to render or mix.
    if (beats.empty() && voice.Quiet(modulation))
        return false;
    CFloatControl control;
    if (!modulation && voice.ClickLength() == 0 && !voice.Sounding()) {
        // The beats still move the sweep on, for a stream that turns it on.
        for (std::size_t b = 0; b < beats.size(); ++b)
            voice.StartBeat();
        return false;
    }
    int32_t i = 0;
    // Each beat splits the track: beats 100 and 300 of 512 frames render 0-99, 100-299 and
    // 300-511, the voice restarted between. A beat on frame 0 renders no frames before it.
    for (const int32_t beat : beats) {
        voice.Render(track + i, beat - i, volume, modulation);
        voice.StartBeat();
        i = beat;
    }
    voice.Render(track + i, n - i, volume, modulation);
    return true;
}
