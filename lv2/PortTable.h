// The ports of the two plug-ins in index order. The plug-in reads its ports
// by these indices, and the bundle's Turtle is written from the same table.
#pragma once

#include <cstdint>
#include <span>

namespace cadenz::lv2 {

// Shared by both plug-ins; the audio ports follow, inputs before outputs.
enum EPort : uint32_t {
    kControlIn,
    kNotifyOut,
    kMidiOut,
    kQuality,
    kVolume,
    kSource,
    kSound,
    kModulation,
    kNote,
    kVelocity,
    kTempo,
    kBeat,
    kFirstAudio,
};

// Added after the audio ports, so that the ports before keep their indices
// in sessions saved before they came.
enum ELatePort : uint32_t {
    kMusic,
    kMidiChannel,
    kNoteLength,
    kNudge,
    kLatency,
    kLatePortCount,
};

enum class EPortKind { AudioIn, AudioOut, ControlIn, ControlOut, PatchIn, PatchOut, MidiOut };

// kSoundNames: an enumeration whose labels are the built-in sounds' names.
// kHundredths: taken in steps of 0.01 (pprop:rangeSteps). kReopens: a change
// opens a new stream, so no automation (pprop:notAutomatic, pprop:expensive).
enum EPortFlag : unsigned {
    kInteger = 1,
    kToggled = 2,
    kEnumeration = 4,
    kSoundNames = 8,
    kHundredths = 16,
    kReopens = 32,
    kReportsLatency = 64,  // the plug-in's latency in frames (lv2:latency)
};

struct PortInfo {
    EPortKind kind;
    const char* symbol;
    const char* name;
    float minimum;
    float defaultValue;
    float maximum;
    const char* unit;  // a name in the LV2 units vocabulary, or null
    unsigned flags;
    const char* comment;
    std::span<const char* const> labels = {};  // of an enumeration, from value 0
};

struct PluginInfo {
    const char* uri;
    const char* name;
    uint32_t channels;
};

// The click offset's reach either way: a beat early or late by more is
// heard as another beat, and the delay stays short for live playing.
inline constexpr float kMaxNudgeMs = 50.0f;
// The latency output's top: 50 ms at the highest rate analysed.
inline constexpr float kMaxLatencyFrames = 38400.0f;

inline constexpr const char* kClickFileUri = "urn:quorvel:cadenz:clickFile";
// Why the click file asked for has no sound; empty when it has.
inline constexpr const char* kClickProblemUri = "urn:quorvel:cadenz:clickFileProblem";
// In every saved state, so that a state without a click file (a session
// saved without one) can be told from a preset, which leaves the file alone.
inline constexpr const char* kStateFormatUri = "urn:quorvel:cadenz:stateFormat";
// Click source values, as the settings record's Mode.
inline constexpr float kSourceBuiltIn = 0.0f;
inline constexpr float kSourceFile = 1.0f;

// A preset in the bundle: some controls' values; `sound`, when set, names
// the built-in sound it plays (the index follows from the names).
struct PresetValue {
    const char* symbol;
    float value;
};
struct PresetInfo {
    const char* uri;
    const char* label;
    const char* sound;
    std::span<const PresetValue> values;
};

// The project both plug-ins belong to, and its license.
inline constexpr const char* kProjectUri = "urn:quorvel:cadenz:project";
inline constexpr const char* kVendor = "Quorvel Corp.";
// The project ships no license text of its own yet; its license is named
// by this one resource, so that it changes in one place.
inline constexpr const char* kLicenseUri = "urn:quorvel:cadenz:license";

std::span<const PluginInfo> Plugins();
std::span<const PresetInfo> Presets();
// Ports 0 .. kFirstAudio - 1, the same in both plug-ins.
std::span<const PortInfo> SharedPorts();
// Port kFirstAudio + i of a plug-in with `channels` inputs and outputs.
PortInfo AudioPort(uint32_t channels, uint32_t i);
// The ports after the audio ports, the same in both plug-ins.
std::span<const PortInfo> LatePorts();
inline uint32_t LatePortIndex(uint32_t channels, ELatePort port)
{
    return kFirstAudio + 2 * channels + port;
}
inline uint32_t PortCount(uint32_t channels) { return kFirstAudio + 2 * channels + kLatePortCount; }
// Any port of a plug-in with `channels` inputs and outputs, by index.
PortInfo PortAt(uint32_t channels, uint32_t index);

}  // namespace cadenz::lv2
