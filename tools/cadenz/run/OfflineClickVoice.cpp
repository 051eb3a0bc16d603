/*
 * Plays a click at each given frame and adds it to audio handed over block by block. The playing
 * position, the next beat and the filter's state carry over between calls, so blocks must follow
 * one another without gaps, and a click may span several. StartBeat restarts the click and moves
 * the sweep on; Mix renders a mono track first and then adds it to every channel.
 */
#include "tools/cadenz/run/OfflineClickVoice.h"

#include "dsp/CadenzEffectView.h"
#include "dsp/ClickModulation.h"
#include "dsp/FloatControl.h"

COfflineClickVoice::COfflineClickVoice(const CCadenzEffect& effect, std::vector<int64_t> beatFrames)
    : m_volume(effect.m_dClickVolume),
      m_sweep(effect.m_bFreqModulation != 0),
      m_beats(std::move(beatFrames))
{
    const CCadenzEffectView view(effect);
    if (view.Click() != nullptr)
        m_click.assign(view.Click(), view.Click() + view.ClickLength());
    m_step = view.ModStep();
    m_direction = view.ModDir();
}

void COfflineClickVoice::StartBeat()
{
    // Advanced before the row is looked up, so the first beat already uses the step after the
    // effect's current one.
    NextModulationStep(m_step, m_direction);
    m_remaining = static_cast<int64_t>(m_click.size());
    ModulationRow(m_step, m_bandPass.m_nBandwidth, m_bandPass.m_nCenterFreq);
    // Designed at the built-in clicks' rate whatever the stream's, as the effect does.
    CadenzStreamInfo modulation{};
    modulation.nChannels = 1;
    modulation.nSamplesPerSec = 44100;
    m_bandPass.Init(modulation);
}

void COfflineClickVoice::Mix(float* interleaved, int channels, int64_t first, int64_t frames)
{
    m_track.assign(static_cast<std::size_t>(frames), 0.0f);
    bool any = false;
    {
        // The click is made in the analysis's floating-point mode, as the effect makes it.
        CFloatControl control;
        float sample[1];
        float* const frame[1] = {sample};
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t at = first + i;
            // Beats must be in ascending order. Those before this frame are passed over silently;
            // one exactly on it cuts off a click still playing.
            while (m_next < m_beats.size() && m_beats[m_next] <= at) {
                if (m_beats[m_next] == at)
                    StartBeat();
                ++m_next;
            }
            double value = 0.0;
            if (m_remaining != 0) {
                // Counts down from the click's end: with 100 samples, 100 remaining reads index 0
                // and 99 reads index 1. An empty click leaves 0 remaining and is never indexed.
                value = m_click[m_click.size() - static_cast<std::size_t>(m_remaining)] * m_volume;
                m_remaining -= 1;
            }
            sample[0] = static_cast<float>(value);
            // Filtered on silent frames too, so that the filter can ring on after the click's last
            // sample.
            if (m_sweep)
                m_bandPass.Filter(frame, 1, 1);
            float click = sample[0];
            if (m_sweep)
                click = static_cast<float>(click * 2.0);
            m_track[static_cast<std::size_t>(i)] = click;
            any = any || click != 0.0f;
        }
    }
    if (!any)
        return;
    // A zero click leaves the sample's bits alone, as in the effect.
    for (int64_t i = 0; i < frames; ++i) {
        const float click = m_track[static_cast<std::size_t>(i)];
        if (click == 0.0f)
            continue;
        float* x = interleaved + i * channels;
        for (int c = 0; c < channels; ++c)
            x[c] = x[c] + click;
    }
}
