// Passes the host's blocks through the stream callback to the effect.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"
#include "core/BufferDescriptor.h"

class CBaseEffect;

// The most frames an effect is handed at once: a host may pass blocks of
// any length, and the frame fetches and processes longer ones in pieces of
// this size, so that an effect's scratch (CCadenzEffect::kScratchFrames)
// need not follow the host. The command-line tool's blocks are one piece.
constexpr int32_t kMaxPieceFrames = 16384;

inline CBaseEffect* EffectOf(const CadenzSettings& settings)
{
    return static_cast<CBaseEffect*>(settings.Effect);
}

int32_t ProcessStreamBlock(CBufferDescriptor& block, CadenzSettings& settings);
int32_t CloseStreamEffect(CadenzSettings& settings);
