/*
 * Runs a chain of effects by recursion: Process calls the input's Process first, so upstream work
 * is already in the shared sample arrays when DoProcess starts.
 */
#include "core/BaseEffect.h"

#include <utility>

void CBaseEffect::Init(const CadenzStreamInfo& info)
{
    m_nSampleRate = info.nSamplesPerSec;
    m_nChannels = info.nChannels;
}

int32_t CBaseEffect::Process(CBufferDescriptor buffer)
{
    if (m_pInput != nullptr)
        m_pInput->Process(buffer);
    // The parameter is already this call's own copy.
    return DoProcess(std::move(buffer)) != 0 ? 1 : 0;
}

int32_t CBaseEffect::DoProcess(CBufferDescriptor)
{
    return 1;
}
