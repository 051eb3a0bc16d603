#include "dsp/EffectBWBandPass.h"

#include "dsp/DetMath.h"

void CEffectBWBandPass::Init(const CadenzStreamInfo& info)
{
    CBaseEffect::Init(info);
    const double rate = static_cast<double>(static_cast<uint32_t>(info.nSamplesPerSec));
    const double f0 = m_nCenterFreq;
    const double w0 = f0 * 6.283185307179586 / rate;
    const double q = f0 / static_cast<double>(m_nBandwidth);
    const double alpha = cadenz::dmath::Sin(w0) / (2 * q);
    m_dB0 = alpha / (1 + alpha);
    m_dB1 = 0;
    m_dB2 = -alpha / (1 + alpha);
    m_dA1 = -2 * cadenz::dmath::Cos(w0) / (1 + alpha);
    m_dA2 = (1 - alpha) / (1 + alpha);
    const int channels = info.nChannels < kMaxChannels ? info.nChannels : kMaxChannels;
    for (int c = 0; c < channels; ++c) {
        m_dX[c][0] = m_dX[c][1] = 0.0;
        m_dY[c][0] = m_dY[c][1] = 0.0;
    }
}

int32_t CEffectBWBandPass::DoProcess(CBufferDescriptor buffer)
{
    Filter(buffer.m_Channels.Data(), buffer.Channels(), buffer.m_nFrames);
    return 1;
}

void CEffectBWBandPass::Filter(float* const* channels, std::size_t count, int32_t frames)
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
