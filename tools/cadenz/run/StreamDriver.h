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

// Where a stream's decoding, effect and encoding run; the output is the
// same bits on each.
enum class EStreamSchedule {
    // On threads of their own, the effect's stages each on its own too
    // (CParallelEffect): for a stream with cores to spare.
    Threads,
    // All on the calling thread, the effect's stages in the same streaming
    // form (CInlineEffect): for a stream with none to spare, where it costs
    // less than the effect's own form.
    Inline,
    // All on the calling thread, the effect as it processes for a host.
    OneThread,
};

struct StreamOptions {
    bool overview = false;  // keep the waveform's overview, for a plot
    // Threads and Inline only where the effect allows the streaming form;
    // else the effect's own.
    EStreamSchedule schedule = EStreamSchedule::Threads;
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
