// --tempo-range MIN-MAX and --tempo-hint BPM: the beat periods the
// analysis listens for, within the 0.33 to 1.3 s (46 to 181 BPM) it has.
#pragma once

#include <string_view>

struct PeriodRange {
    double least = 0.33;  // seconds
    double most = 1.3;
};

// "90-140": the periods of those tempos, held to what the analysis has.
PeriodRange ParseTempoRange(std::string_view text);
// "120": half an octave either side of it.
PeriodRange ParseTempoHint(std::string_view text);
