// One stream with its decoding, its effect and its encoding on threads of
// their own: a thread reads the input into the effect's stages
// (CParallelEffect), and the calling thread writes what comes out. The
// output is the one the stream writes on one thread, bit for bit.
#pragma once

#include <cstdint>
#include <functional>

#include "dsp/CadenzEffect.h"
#include "tools/cadenz/AudioFile.h"
#include "tools/cadenz/AudioSink.h"
#include "tools/cadenz/WaveOverview.h"

// The frames written. `effect` is the stream's, opened and untouched, and
// CParallelEffect::Supports it; `overview`, when given, sees the input.
// `output` is used on the calling thread only, and sees each frame's input
// (Dry) before its mix (Write). `progress` hears the frames written so far
// after every block.
int64_t RunPipelined(CAudioReader& input, CAudioSink& output, CCadenzEffect& effect,
                     CWaveOverview* overview, const std::function<void(int64_t)>& progress);
