// The option values that need more than a number: volume forms, preset
// locations and sound names. Bad values throw a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/cadenz/cli/ToolOptions.h"

// --quality: a number from 1.0 to 2.0.
double ParseQuality(std::string_view text);
// --jobs: a whole number from 1 to 1024.
unsigned ParseJobs(std::string_view text);
// "0.5", "50%" or "-6dB": a linear gain from 0 to 2.
double ParseVolume(std::string_view text);
// "FILE" or "FILE:SECTION"; the section defaults to kDefaultPresetSection,
// or stays empty (every section) without `defaultSection`.
PresetLocation ParsePresetLocation(std::string_view text, bool defaultSection = true);
// An index into `names` or one of them, compared without regard to case.
int ParseSoundChoice(std::string_view text, const std::vector<std::string>& names);

struct TimeRange {
    double start;
    double end;
};
// --plot-range: "START-END", each in seconds or as M:SS, START before END;
// "START-" runs to the end (an end of 0), "-END" from the start.
TimeRange ParseTimeRange(std::string_view text);

inline constexpr const char* kDefaultPresetSection = "Cadenz";
