// Base class of every effect. The virtual operations keep this order.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"
#include "core/BufferDescriptor.h"

class CBaseEffect {
public:
    CBaseEffect() = default;
    virtual ~CBaseEffect() = default;

    virtual void Init(const CadenzStreamInfo& info);
    // Runs the upstream effect, then this one, on copies sharing the arrays.
    virtual int32_t Process(CBufferDescriptor buffer);
    virtual void FreeBuffers() {}
    virtual void SetInput(CBaseEffect* input) { m_pInput = input; }
    virtual void Reserved() {}  // unused slot, kept for the table layout
    virtual int32_t DoProcess(CBufferDescriptor buffer);

    CBaseEffect(const CBaseEffect&) = delete;
    CBaseEffect& operator=(const CBaseEffect&) = delete;

    CBaseEffect* m_pInput = nullptr;
    uint32_t m_nSampleRate = 0;
    uint32_t m_nChannels = 0;
};
