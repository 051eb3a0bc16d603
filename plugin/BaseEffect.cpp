/*
 * Passes a buffer through the input effect, when one is set, then through DoProcess, whose result
 * becomes 1 or 0.
 */
#include "plugin/BaseEffect.h"

void CBaseEffect::Init(const CadenzStreamInfo& info)
{
    m_nSampleRate = info.nSamplesPerSec;
    m_nChannels = info.nChannels;
}

int32_t CBaseEffect::Process(CBufferDescriptor buffer)
{
    if (m_pInput != nullptr)
        m_pInput->Process(buffer);
    return DoProcess(buffer) != 0 ? 1 : 0;
}

int32_t CBaseEffect::DoProcess(CBufferDescriptor)
{
    return 1;
}
