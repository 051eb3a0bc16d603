// The effect's click voice driven by beat times chosen beforehand: the same
// click samples, volume and band-pass sweep as the stream plays them.
#pragma once

#include <cstdint>
#include <vector>

#include "dsp/CadenzEffect.h"
#include "dsp/EffectBWBandPass.h"

class COfflineClickVoice {
public:
    // Takes the click of `effect`, an open stream's; the click samples are
    // copied, so the stream may close.
    COfflineClickVoice(const CCadenzEffect& effect, std::vector<int64_t> beatFrames);

    // Adds the clicks of frames [first, first + frames) to every channel.
    void Mix(float* interleaved, int channels, int64_t first, int64_t frames);

private:
    void StartBeat();

    std::vector<double> m_click;
    double m_volume;
    bool m_sweep;
    int32_t m_step;
    int32_t m_direction;
    std::vector<int64_t> m_beats;
    std::size_t m_next = 0;
    int64_t m_remaining = 0;
    CEffectBWBandPass m_bandPass;
    std::vector<float> m_track;  // one block's clicks
};
