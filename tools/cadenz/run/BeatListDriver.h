// --clicks-from: one pass over the file laying the stream's click on beat
// times given beforehand, in place of the analysis.
#pragma once

#include <functional>
#include <vector>

#include "dsp/CadenzProcessor.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/run/StreamDriver.h"

// `times` in seconds, sorted; the beats of the outcome are those within
// the file, each with the tempo of its interval.
StreamOutcome RunWithBeatList(CAudioReader& input, CAudioSink& output, CProcessorConfig config,
                              const std::vector<double>& times,
                              const std::function<void(int64_t)>& progress, bool overview);
