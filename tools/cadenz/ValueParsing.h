// The option values that need more than a number: volume forms, preset
// locations and sound names. Bad values throw a usage error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "tools/cadenz/ToolOptions.h"

// "0.5", "50%" or "-6dB": a linear gain from 0 to 2.
double ParseVolume(std::string_view text);
// "FILE" or "FILE:SECTION"; the section defaults to kDefaultPresetSection.
PresetLocation ParsePresetLocation(std::string_view text);
// An index into `names` or one of them, compared without regard to case.
int ParseSoundChoice(std::string_view text, const std::vector<std::string>& names);

inline constexpr const char* kDefaultPresetSection = "Cadenz";
