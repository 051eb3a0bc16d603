// The settings record the tool runs its streams on: from a preset (or the
// defaults a host gets), with the command line's settings laid over it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "cadenz/cadenz.h"
#include "dsp/CadenzProcessor.h"
#include "tools/cadenz/cli/ToolOptions.h"

struct SettingsRecordDeleter {
    void operator()(CadenzSettings* settings) const;
};
using SettingsRecordPtr = std::unique_ptr<CadenzSettings, SettingsRecordDeleter>;

// The tool listens with twice the plug-in's default number of candidate
// periods (Quality × 100): with the default 100, a kick-only beat makes
// the double period score steadier than the true one and the analysis
// flips to half the tempo; 200 candidates keep it on the beat.
inline constexpr double kToolQuality = 2.0;
// The tool's click: "Castanets", whose energy lies around 2 kHz, above the
// kick and bass that mask a low click and where the ear is keen; at 50 %
// it peaks near -7 dBFS, under the peaks of mastered music (near 0 dBFS)
// yet clearly over its body. The plug-in's own defaults stay its record's.
inline constexpr int kToolSound = 10;
// 50 % comes back from a preset (stored as 16383, read as the step's middle)
// exactly, so a preset saved at the defaults plays as they do.
inline constexpr double kToolVolume = 0.5;

// The preset's record, or the defaults a host gets with the tool's
// Quality, sound and volume when `preset` is empty. Throws a
// file error when the preset file cannot be read, or when it holds a value
// beyond the command line's range that `overrides` (the settings the record
// will get) do not replace.
SettingsRecordPtr LoadToolSettings(const std::optional<PresetLocation>& preset,
                                   const SettingOverrides& overrides = {});
// Lays the given settings over the record. A click file that cannot be read
// is a file error; a path too long for the record a usage error.
void ApplyOverrides(CadenzSettings& settings, const SettingOverrides& overrides);
// Saves the persisted fields; throws a file error when they did not arrive.
void SaveToolPreset(const PresetLocation& preset, const CadenzSettings& settings);
// The click file a stream of the record plays; none for a built-in sound.
std::optional<std::string> ClickFileOfRecord(const CadenzSettings& settings);
// What a stream of the record plays, for a file at `rate` with `channels`:
// the record's values and its click, loaded. Throws a file error when the
// click file cannot be used at that rate.
CProcessorConfig StreamConfigOf(const CadenzSettings& settings, int rate, int channels);
