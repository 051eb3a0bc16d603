// Passes the host's blocks through the stream callback to the effect.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"
#include "core/BufferDescriptor.h"

class CBaseEffect;

constexpr int32_t kMaxPieceFrames = 16384;

inline CBaseEffect* EffectOf(const CadenzSettings& settings)
{
    return static_cast<CBaseEffect*>(settings.Effect);
}

int32_t ProcessStreamBlock(CBufferDescriptor& block, CadenzSettings& settings);
int32_t CloseStreamEffect(CadenzSettings& settings);
