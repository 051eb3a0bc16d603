// The stages of CParallelEffect, each on a thread of its own.
#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>

#include "dsp/FloatControl.h"
#include "engine/MeterChains.h"
#include "engine/ParallelEffect.h"

void CParallelEffect::SplitStage()
{
    CFloatControl control;
    CCadenzEffect& e = m_effect;
    std::vector<double> mono(static_cast<std::size_t>(m_nChunkFrames));
    // The stream time and the last cycle's, as the effect keeps them.
    double time = m_dStartTime, lastCycle = m_dStartCycle;
    int64_t frame = 0, instants = 0;
    for (int64_t j = 0;; ++j) {
        if (!m_pushed.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        const int32_t n = c.frames;
        MonoMix(c.audio.data(), n, mono.data());
        // The splitter runs on a stretch at a time in scratch that stays in
        // this core's cache, then the stretch goes to the chunk.
        constexpr int32_t kStretch = 256;
        double scratch[kBands][kStretch];
        double* bands[kBands];
        for (int k = 0; k < kBands; ++k)
            bands[k] = scratch[k];
        for (int32_t at = 0; at < n; at += kStretch) {
            const int32_t run = std::min(kStretch, n - at);
            e.m_Splitter.ProcessBlock(mono.data() + at, run, bands);
            for (int k = 0; k < kBands; ++k)
                std::copy_n(scratch[k], run, c.bands[k].data() + at);
        }

        c.firstFrame = frame;
        c.firstInstant = instants;
        c.instants.clear();
        // The stream time frame by frame up to each cycle due, as the effect
        // keeps it: the scan holds it in a register.
        const double period = e.m_dSamplePeriod, interval = e.m_dUpdateInterval;
        for (int32_t i = 0; i < n;) {
            double t = time;
            int32_t k = i;
            for (; k < n; ++k) {
                t += period;
                if (t - lastCycle > interval)
                    break;
            }
            time = t;
            if (k == n)
                break;
            lastCycle = time;
            c.instants.push_back({frame + k, (frame + k + 1) / m_nHop});
            i = k + 1;
        }
        frame += n;
        instants += static_cast<int64_t>(c.instants.size());
        const bool last = c.last;
        m_split.Set(j + 1);
        if (last)
            return;
    }
}

void CParallelEffect::MonoMix(const float* audio, int32_t n, double* mono) const
{
    // As CCadenzEffect::ProcessPiece: the channels' sum from 0.0 in channel
    // order, a sample that is not finite counting as 0, over the count.
    int32_t i = 0;
    if (m_nChannels == 2) {
        // Two frames at a time; x - x is 0 exactly for a finite x.
        const __m128d zero = _mm_setzero_pd(), two = _mm_set1_pd(2.0);
        for (; i + 2 <= n; i += 2, audio += 4) {
            const __m128 four = _mm_loadu_ps(audio);
            const __m128d first = _mm_cvtps_pd(four);
            const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(four, four));
            __m128d left = _mm_unpacklo_pd(first, second);
            __m128d right = _mm_unpackhi_pd(first, second);
            left = _mm_and_pd(left, _mm_cmpeq_pd(_mm_sub_pd(left, left), zero));
            right = _mm_and_pd(right, _mm_cmpeq_pd(_mm_sub_pd(right, right), zero));
            _mm_storeu_pd(mono + i, _mm_div_pd(_mm_add_pd(_mm_add_pd(zero, left), right), two));
        }
    }
    for (; i < n; ++i, audio += m_nChannels) {
        double sum = 0.0;
        for (int ch = 0; ch < m_nChannels; ++ch) {
            const double x = audio[ch];
            sum += std::isfinite(x) ? x : 0.0;
        }
        mono[i] = sum / static_cast<double>(m_nChannels);
    }
}

void CParallelEffect::BandStage(int band)
{
    CFloatControl control;
    const CCadenzEffect& e = m_effect;
    CMeterChains meter;
    meter.Init(e.m_Meters[band].m_nLength, e.m_Meters[band].m_nHop);
    CCombHistory& comb = m_combs[band];
    const int64_t longestTap = comb.LongestTap();
    const double norm = e.m_dBandNorm[band];
    double previous = e.m_dPrevEnergy[band], latest = 0.0;
    std::deque<PendingCycle> pending;
    std::vector<double> values;

    // Scores every cycle due at the steps done so far.
    auto scoreDue = [&] {
        while (!pending.empty() && pending.front().steps == comb.Steps()) {
            const int64_t index = pending.front().index;
            if (!m_released.WaitFor(index - kRecords + 1))
                return false;
            Record& r = m_records[index % kRecords];
            comb.FourthPowerSums(r.raw[band].data());
            r.energy[band] = latest;
            m_bandScored[band].Set(index + 1);
            pending.pop_front();
        }
        return true;
    };
    // One envelope step, as CCadenzEffect::BandStep takes it for this band.
    auto step = [&](double energy) {
        const double onset = energy == 0 ? 0.0 : (energy - previous) / norm;
        previous = energy;
        latest = energy;
        // The ring slot this step writes must be behind every cycle still
        // to be read back.
        if (!m_releasedSteps.WaitFor(comb.Steps() - m_nRing + longestTap + 1))
            return false;
        comb.Step(onset > 0 ? onset : 0.0);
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
        meter.Store(c.bands[band].data(), c.frames, values);
        m_bandRead[band].Set(j + 1);
        if (last)
            meter.Finish(values);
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
    CCadenzEffect& e = m_effect;
    double time = m_dStartTime;
    for (int64_t j = 0;; ++j) {
        if (!m_split.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        c.beats.clear();
        std::size_t next = 0;
        // The frame loop of CCadenzEffect::ProcessPiece without the click:
        // a beat falling due, then the cycle due on the same frame.
        for (int32_t i = 0; i < c.frames; ++i) {
            time += e.m_dSamplePeriod;
            const double beat = e.m_BeatList.Due(time, e.m_dSamplePeriod);
            if (beat != 0) {
                e.StartBeat();
                if (e.m_pBeatObserver != nullptr)
                    e.m_pBeatObserver->OnBeat(beat, e.m_dBestPeriod);
                c.beats.push_back({i, e.m_BandPass.m_nCenterFreq, e.m_BandPass.m_nBandwidth});
            }
            if (next < c.instants.size() && c.instants[next].frame == c.firstFrame + i) {
                if (!Combine(c.firstInstant + static_cast<int64_t>(next), c.instants[next], time))
                    return;
                ++next;
            }
        }
        e.m_dTime = time;
        const bool last = c.last;
        m_placed.Set(j + 1);
        if (last)
            return;
    }
}

void CParallelEffect::RenderClicks(float* track, int32_t count)
{
    const CCadenzEffect& e = m_effect;
    // As CCadenzEffect::ProcessPiece plays the click frame by frame; the
    // modulation filter gives the same values a run at a time.
    for (int32_t k = 0; k < count; ++k) {
        double sample = 0;
        if (m_nClickRemaining != 0 && e.m_pClick != nullptr) {
            sample = e.m_pClick[e.m_nClickLength - m_nClickRemaining] * e.m_dClickVolume;
            m_nClickRemaining -= 1;
        }
        track[k] = static_cast<float>(sample);
    }
    if (e.m_bFreqModulation == 0)
        return;
    m_ClickFilter.Filter(&track, 1, count);
    for (int32_t k = 0; k < count; ++k)
        track[k] = static_cast<float>(track[k] * 2.0);
}

void CParallelEffect::ClickStage()
{
    _mm_setcsr(m_nCallerMode);
    const CCadenzEffect& e = m_effect;
    std::vector<float> track(static_cast<std::size_t>(m_nChunkFrames));
    CadenzStreamInfo modulation{};
    modulation.nChannels = 1;
    modulation.nSamplesPerSec = 44100;
    for (int64_t j = 0;; ++j) {
        if (!m_placed.WaitFor(j + 1))
            return;
        Chunk& c = ChunkAt(j);
        const int32_t n = c.frames;
        {
            CFloatControl control;
            int32_t i = 0;
            for (const BeatStart& beat : c.beats) {
                RenderClicks(track.data() + i, beat.frame - i);
                // CCadenzEffect::StartBeat's click and filter.
                m_nClickRemaining = e.m_nClickLength;
                m_ClickFilter.m_nCenterFreq = beat.centre;
                m_ClickFilter.m_nBandwidth = beat.bandwidth;
                m_ClickFilter.Init(modulation);
                i = beat.frame;
            }
            RenderClicks(track.data() + i, n - i);
        }
        // In the caller's mode; a zero click leaves the sample's bits alone.
        float* x = c.audio.data();
        for (int32_t i = 0; i < n; ++i, x += m_nChannels)
            if (track[i] != 0.0f)
                for (int ch = 0; ch < m_nChannels; ++ch)
                    x[ch] = x[ch] + track[i];
        if (n > 0)
            m_sink(c.audio.data(), n);
        // Once handed back, the chunk may be refilled at once.
        const bool last = c.last;
        m_mixed.Set(j + 1);
        if (last)
            return;
    }
}

bool CParallelEffect::Combine(int64_t index, const Instant& instant, double t)
{
    for (int k = 0; k < kBands; ++k)
        if (!m_bandScored[k].WaitFor(index + 1))
            return false;
    CCadenzEffect& e = m_effect;
    const Record& r = m_records[index % kRecords];
    e.m_dLastAnalysis = t;
    for (int k = 0; k < kBands; ++k)
        std::copy(r.raw[k].begin(), r.raw[k].end(), e.m_pSnapshots[k].get());
    // The energy sum of the last band step, if there was one.
    if (instant.steps > 0) {
        e.m_dEnergySum = 0;
        for (int k = 0; k < kBands; ++k)
            e.m_dEnergySum += r.energy[k] / e.m_dBandNorm[k];
    }

    // The rest of CCadenzEffect::Analyse, with the resonator lines read back
    // from the bands' history as they stood at this cycle.
    const int c = e.ScoreCycle();
    if (c != -1) {
        e.m_dBestPeriod = e.m_pPeriods[c];
        const int32_t n = static_cast<int32_t>(std::floor(e.m_nEnvelopeRate * e.m_pPeriods[c]));
        bool phase = false;
        for (int j = 0; j < kBands; ++j) {
            if (!e.JoinsPhase(j, c))
                continue;
            const CCombHistory& comb = m_combs[j];
            for (int32_t s = 0; s < n; ++s)
                e.m_pPhaseAcc[s] += comb.LineAt(c, instant.steps, s);
            phase = true;
        }
        const int ph = CCadenzEffect::ArgMax(e.m_pPhaseAcc.get(), n);
        if (phase && ph > 0)
            e.m_BeatList.Add(t, t + static_cast<double>(ph) / e.m_nEnvelopeRate, e.m_pCombined[c]);
    }
    m_released.Set(index + 1);
    m_releasedSteps.Set(instant.steps);
    return true;
}
