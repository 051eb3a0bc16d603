// One stream with its decoding, its effect and its encoding on threads of
// their own: a thread reads the input into the effect's stages
// (CParallelEffect), and the calling thread writes what comes out. The
// output is the one the stream writes on one thread, bit for bit.
#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

#include "dsp/CadenzEffect.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/results/WaveOverview.h"

// The threads could not be started (no room under ulimit -v or -u); nothing
// was read or written and the effect is as it was, so the stream can run on
// one thread instead.
class CThreadsUnavailable : public std::runtime_error {
public:
    CThreadsUnavailable() : std::runtime_error("no room for the stream's threads") {}
};

// The frames written. `effect` is the stream's, opened and untouched, and
// CParallelEffect::Supports it; `overview`, when given, sees the input.
// `output` is used on the calling thread only, and sees each frame's input
// (Dry) before its mix (Write). `progress` hears the frames written so far
// after every block.
int64_t RunPipelined(CAudioReader& input, CAudioSink& output, CCadenzEffect& effect,
                     CWaveOverview* overview, const std::function<void(int64_t)>& progress);
