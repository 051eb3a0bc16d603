// Biquad band-pass with constant 0 dB peak gain, as an effect filtering
// every channel of a block in place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cadenz/cadenz.h"
#include "plugin/BaseEffect.h"

class CEffectBWBandPass : public CBaseEffect {
public:
    static constexpr int kMaxChannels = 10;

    CEffectBWBandPass() = default;
    ~CEffectBWBandPass() override = default;

    void Init(const CadenzStreamInfo& info) override;
    int32_t DoProcess(CBufferDescriptor buffer) override;
    // The filtering of DoProcess on bare channel arrays; channels past the
    // tenth have no history and pass unfiltered.
    void Filter(float* const* channels, std::size_t count, int32_t frames);

    int32_t m_nCenterFreq = 1000;
    int32_t m_nBandwidth = 400;
    double m_dB0 = 0.0;
    double m_dB1 = 0.0;
    double m_dB2 = 0.0;
    double m_dA1 = 0.0;
    double m_dA2 = 0.0;
    double m_dX[kMaxChannels][2] = {};
    double m_dY[kMaxChannels][2] = {};
};
