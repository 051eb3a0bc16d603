// Runs one file through a click processor, in blocks of the size a host's
// stream frame hands over.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dsp/CadenzProcessor.h"
#include "plugin/StreamFrame.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/results/WaveOverview.h"

struct BeatMark {
    double time;   // seconds from the start of the file
    double tempo;  // running estimate in BPM; 0 before there is one
};

struct StreamOutcome {
    int64_t frames = 0;
    std::vector<BeatMark> beats;
    CWaveOverview overview;
    std::string problem;  // why there are no beats, when the run can tell
};

// Frames per block handed to the stream, one piece of the frame's size.
inline constexpr int32_t kToolBlockFrames = kMaxPieceFrames;

struct StreamOptions {
    bool overview = false;  // keep the waveform's overview, for a plot
    // Decode, process and encode on threads of their own where the effect
    // allows it; the output is the same either way.
    bool threads = true;
    // Play the clicks. They never reach the analysis: without them the
    // beats are the same bits, and the output is the input as it came.
    bool clicks = true;
};

// Opens a processor of `config` at the input's rate and channel count; a
// refusal is thrown (std::bad_alloc when out of memory). `output` sees each
// block's input (Dry) before its mix (Write); `progress` hears the number
// of frames done after every block.
StreamOutcome RunStream(CAudioReader& input, CAudioSink& output, CProcessorConfig config,
                        const std::function<void(int64_t)>& progress,
                        const StreamOptions& options = {});
