// Runs one file the offline way: hears all of it first, chooses every beat
// (offline/), then writes the audio with a click on each, from the first.
// A pipe's audio is spooled to an unnamed temporary file for the second pass.
#pragma once

#include <functional>
#include <string>

#include "cadenz/cadenz.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/run/StreamDriver.h"

struct OfflineRunOptions {
    bool overview = false;   // keep the waveform's overview, for a plot
    bool audio = true;       // false: no output pass (--no-audio)
    std::string tempFolder;  // for a pipe's spool; empty: $TMPDIR, else /tmp
};

// `settings` gives the click (sound, volume, sweep) as a stream of the
// effect would play it; it has no open stream on return. `progress` hears
// half the frames during the analysis and the rest during the output.
StreamOutcome RunOffline(CAudioReader& input, CAudioSink& output, CadenzSettings& settings,
                         const std::function<void(int64_t)>& progress,
                         const OfflineRunOptions& options);
