/*
 * Designs the filter from the centre frequency and bandwidth held when Init runs, so a later
 * change to them takes effect at the next Init. The coefficients are stored already divided by 1 +
 * alpha, which is why Filter's recursion has no divisor. DoProcess hands the block's channels to
 * Filter, and SilentFromHere judges the histories Filter leaves behind.
 */
#include "dsp/EffectBWBandPass.h"

#include "dsp/DetMath.h"

void CEffectBWBandPass::Init(const CadenzStreamInfo& info)
{
    CBaseEffect::Init(info);
    const double rate = static_cast<double>(static_cast<uint32_t>(info.nSamplesPerSec));
    const double f0 = m_nCenterFreq;
    const double w0 = f0 * 6.283185307179586 / rate;
    // The defaults 1000 and 400 give q = 2.5; a wider band lowers q, raises alpha and draws the
    // poles inwards.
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

bool CEffectBWBandPass::SilentFromHere(std::size_t c) const
{
    // A nonzero past input would still feed the next two outputs through B1 and B2.
    if (c >= static_cast<std::size_t>(kMaxChannels) || m_dX[c][0] != 0.0 || m_dX[c][1] != 0.0)
        return false;
    // y^2 >= measure * (1 - A1^2 / (4 A2)) for any output y of the decay.
    const double spread = 1.0 - m_dA1 * m_dA1 / (4.0 * m_dA2);
    // Written as a negation so that a NaN in either value also answers false.
    if (!(m_dA2 > 0.0 && m_dA2 < 1.0 && spread > 0.0))
        return false;
    const double y1 = m_dY[c][0], y2 = m_dY[c][1];
    const double measure = y1 * y1 + m_dA1 * y1 * y2 + m_dA2 * y2 * y2;
    // Half of float's least step (2^-149) rounds to zero; squared, 2^-302.
    constexpr double kBelowLeastHalfStepSquared = 0x1p-302;
    return measure < 0.25 * spread * kBelowLeastHalfStepSquared;
}
