// The beat list as text: a comment line, then one line per beat with its
// time in seconds and the running tempo estimate in BPM, tab-separated.
#pragma once

#include <string>
#include <vector>

#include "tools/cadenz/results/TimeFormat.h"
#include "tools/cadenz/run/StreamDriver.h"

// The time in seconds unless `timeFormat` says otherwise (samples at `sampleRate`).
std::string FormatBeatList(const std::vector<BeatMark>& beats,
                           ETimeFormat timeFormat = ETimeFormat::Seconds, int sampleRate = 0);
