// The beat list in the forms editors and other programs open: the tool's
// own text, an Audacity label track, a Sonic Visualiser CSV layer, JSON,
// and a Standard MIDI File with a tempo map and a note on every beat.
#pragma once

#include "tools/cadenz/results/TimeFormat.h"

#include <optional>
#include <string>
#include <vector>

#include "tools/cadenz/run/StreamDriver.h"
#include "tools/cadenz/results/TempoSummary.h"

enum class EBeatFormat {
    Text,
    Audacity,
    SonicVisualiser,
    Json,
    Midi,
};

// What the JSON form records of the run, besides the beats.
struct BeatRunInfo {
    std::string input;
    int sampleRate = 0;
    double quality = 0.0;
    double volume = 0.0;
    std::string sound;  // the built-in sound's name, or the click file
    bool freqModulation = false;
    bool offline = false;  // chosen by --offline, not by the effect's analysis
    ETimeFormat timeFormat = ETimeFormat::Seconds;  // --time-format, for the text list
};

// "text", "audacity", "sv", "json", "midi"; nothing for another name.
std::optional<EBeatFormat> BeatFormatNamed(const std::string& name);
// The names BeatFormatNamed takes, for messages and help.
const char* BeatFormatNames();
// The form a file's name asks for: .csv, .json, .mid/.midi, .labels.txt;
// the tool's text otherwise.
EBeatFormat BeatFormatForName(const std::string& path);
// "beats.txt", "labels.txt", "beats.csv", "beats.json", "beats.mid".
const char* BeatFileEnding(EBeatFormat format);
// The bytes of the beat list in `format`. A tool error when the MIDI
// library fails.
std::string FormatBeats(EBeatFormat format, const std::vector<BeatMark>& beats,
                        const TempoSummary& summary, const BeatRunInfo& info);
