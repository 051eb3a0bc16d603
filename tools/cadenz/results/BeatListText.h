// The beat list as text: a comment line, then one line per beat with its
// time in seconds and the running tempo estimate in BPM, tab-separated.
#pragma once

#include <string>
#include <vector>

#include "tools/cadenz/run/StreamDriver.h"

std::string FormatBeatList(const std::vector<BeatMark>& beats);
