// --show-preset FILE[:SECTION]: the stored values of a preset as the
// profile file holds them, beside what the plug-in makes of them.
#pragma once

#include <ostream>

#include "tools/cadenz/cli/ToolOptions.h"

// Every section when `preset.section` is empty. A file error when the file
// or the section is missing or the file is no profile file.
void PrintPreset(const PresetLocation& preset, std::ostream& out);
