// Biquad band-pass with constant 0 dB peak gain, as an effect filtering
// every channel of a block in place.
// In and out: float channels, in place. Thread: one at a time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cadenz/cadenz.h"
#include "core/BaseEffect.h"

class CEffectBWBandPass : public CBaseEffect {
public:
    static constexpr int kMaxChannels = 10;

    CEffectBWBandPass() = default;
    ~CEffectBWBandPass() override = default;

    void Init(const CadenzStreamInfo& info) override;
    int32_t DoProcess(CBufferDescriptor buffer) override;
    // The filtering of DoProcess on bare channel arrays (inline: the click
    // effect filters one sample per frame); channels past the tenth have no
    // history and pass unfiltered.
    void Filter(float* const* channels, std::size_t count, int32_t frames)
    {
        if (count > static_cast<std::size_t>(kMaxChannels))
            count = kMaxChannels;
        for (std::size_t c = 0; c < count; ++c) {
            float* samples = channels[c];
            double x1 = m_dX[c][0], x2 = m_dX[c][1];
            double y1 = m_dY[c][0], y2 = m_dY[c][1];
            for (int32_t j = 0; j < frames; ++j) {
                const double x = samples[j];
                const double y = m_dB0 * x + m_dB1 * x1 + m_dB2 * x2 - m_dA1 * y1 - m_dA2 * y2;
                x2 = x1;
                x1 = x;
                y2 = y1;
                y1 = y;
                samples[j] = static_cast<float>(y);
            }
            m_dX[c][0] = x1;
            m_dX[c][1] = x2;
            m_dY[c][0] = y1;
            m_dY[c][1] = y2;
        }
    }

    // Whether, while channel c's input stays zero, every output from here
    // on rounds to zero in a float (is below 2^-151): its history holds no
    // input, and the measure y^2 + A1 y y' + A2 y'^2 of its last two
    // outputs, which each step scales by A2 < 1 and which bounds any output
    // (complex poles), is too small for one to reach that. Rounding in the
    // steps moves the measure by parts in 2^52; the bound keeps a factor 4.
    bool SilentFromHere(std::size_t c) const;

    double B0() const { return m_dB0; }
    double B1() const { return m_dB1; }
    double B2() const { return m_dB2; }
    double A1() const { return m_dA1; }
    double A2() const { return m_dA2; }

    // The design's parameters, read by Init.
    int32_t m_nCenterFreq = 1000;
    int32_t m_nBandwidth = 400;

private:
    double m_dB0 = 0.0;
    double m_dB1 = 0.0;
    double m_dB2 = 0.0;
    double m_dA1 = 0.0;
    double m_dA2 = 0.0;
    double m_dX[kMaxChannels][2] = {};
    double m_dY[kMaxChannels][2] = {};
};
