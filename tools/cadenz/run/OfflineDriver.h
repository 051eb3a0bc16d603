// Runs one file the offline way: hears all of it first, chooses every beat
// (offline/), then writes the audio with a click on each, from the first.
// A pipe's audio is spooled to an unnamed temporary file for the second pass.
#pragma once

#include <functional>
#include <string>

#include "dsp/CadenzProcessor.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/run/StreamDriver.h"

struct OfflineRunOptions {
    bool overview = false;   // keep the waveform's overview, for a plot
    bool audio = true;       // false: no output pass (--no-audio)
    std::string tempFolder;  // for a pipe's spool; empty: $TMPDIR, else /tmp
};

// `config` gives the click (samples, volume, sweep) as the stream's processor
// would play it; its rate and channels are the input's. `progress` hears
// half the frames during the analysis and the rest during the output.
StreamOutcome RunOffline(CAudioReader& input, CAudioSink& output, CProcessorConfig config,
                         const std::function<void(int64_t)>& progress,
                         const OfflineRunOptions& options);
