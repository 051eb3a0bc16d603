// The tempo a run's beats show: the median interval between the clicked
// beats, the spread of those intervals, and how long the analysis held the
// tempo an octave away (its running estimate may settle on half or double
// the tempo for a while).
#pragma once

#include <string>
#include <vector>

#include "tools/cadenz/run/StreamDriver.h"

struct TempoSummary {
    double tempo = 0.0;  // BPM from the median inter-beat interval; 0 with under two beats
    double low = 0.0;    // the slowest and fastest inter-beat tempos near `tempo`
    double high = 0.0;
    double halfShare = 0.0;    // share of the beats' time the estimate was near tempo / 2
    double doubleShare = 0.0;  // ... near tempo * 2
};

TempoSummary SummariseTempo(const std::vector<BeatMark>& beats);
// "112.5 BPM (111.0-113.8)" and the octave shares when there are any.
std::string DescribeTempo(const TempoSummary& summary);
