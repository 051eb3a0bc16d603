// One stream with its decoding, its effect and its encoding all on the
// calling thread, the effect's stages in their streaming form
// (CInlineEffect): for a stream with no core to spare. The output is the
// one the stream writes with the effect's own one-thread form, bit for bit.
#pragma once

#include <cstdint>
#include <functional>

#include "dsp/CadenzEffect.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/results/WaveOverview.h"

// The frames written. `effect` is the stream's, opened and untouched, and
// CInlineEffect::Supports it; `overview`, when given, sees the input.
// `output` sees each frame's input (Dry) before its mix (Write), which
// comes up to a window of the lowest band later. `progress` hears the
// frames written so far after every write.
int64_t RunInline(CAudioReader& input, CAudioSink& output, CCadenzEffect& effect, CWaveOverview* overview,
                  const std::function<void(int64_t)>& progress);
