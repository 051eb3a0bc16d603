// Everything the command line asks for, as plain data.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A profile file and the section in it.
struct PresetLocation {
    std::string file;
    std::string section;
};

// Settings given on the command line; each overrides the loaded preset.
struct SettingOverrides {
    std::optional<double> quality;
    std::optional<double> volume;
    std::optional<int> sound;  // built-in bank index
    std::optional<std::string> clickFile;
    std::optional<bool> freqModulation;
};

struct ToolOptions {
    std::vector<std::string> inputs;
    std::string output;  // -o; empty: next to the input
    std::optional<PresetLocation> preset;
    std::optional<PresetLocation> savePreset;
    SettingOverrides settings;
    std::string beats;  // "-" for standard output
    std::string plot;
    unsigned jobs = 0;  // 0: one per core
    bool quiet = false;
    bool listSounds = false;
    bool demo = false;
    std::string demoDir;  // empty: a new folder in the current directory
};
