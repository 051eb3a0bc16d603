// Hears the effect's beats during one stretch of frames and tells at which
// frame of the stretch each fell due. The effect reports a beat with its
// stream time only; the frame follows from the time it has reached.
#pragma once

#include <array>
#include <cstdint>

#include "dsp/CadenzEffect.h"

namespace cadenz::lv2 {

class CBeatCollector : public CBeatObserver {
public:
    // Beats are at least a third of a second apart, so a stretch of this
    // many frames holds far fewer at any rate the core accepts.
    static constexpr uint32_t kMaxStretch = 8192;
    static constexpr uint32_t kCapacity = 256;

    struct Beat {
        uint32_t frame;  // within the stretch
        double period;   // seconds; 0 while the analysis has none
    };

    // Before each stretch processed by `effect`.
    void Begin(const CCadenzEffect& effect);
    void OnBeat(double beatTime, double period) override;

    uint32_t Count() const { return m_nCount; }
    const Beat& operator[](uint32_t i) const { return m_beats[i]; }

private:
    const CCadenzEffect* m_pEffect = nullptr;
    double m_dStart = 0.0;
    uint32_t m_nCount = 0;
    std::array<Beat, kCapacity> m_beats{};
};

}  // namespace cadenz::lv2
