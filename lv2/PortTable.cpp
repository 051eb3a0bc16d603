#include "lv2/PortTable.h"

#include <array>

namespace cadenz::lv2 {

namespace {

constexpr std::array<PluginInfo, 2> kPlugins = {{
    {"urn:quorvel:cadenz:stereo", "Cadenz", 2},
    {"urn:quorvel:cadenz:mono", "Cadenz (mono)", 1},
}};

constexpr const char* kSourceLabels[] = {"Built-in sound", "Click file"};

// Defaults are the cadenz tool's, for the same reasons: Quality 2.0 clicks
// more beats than the stored settings' 1.0; "Castanets" (sound 10) sits
// around 2 kHz, above the kick and bass that mask a low click; at 50 % its
// click peaks near -7 dBFS (0.46), under the peaks of mastered music yet
// clearly over its body, where the stored full volume of the first sound
// peaks at 0 dBFS on its own. Modulation stays on.
constexpr std::array<PortInfo, kFirstAudio> kShared = {{
    {EPortKind::PatchIn, "control", "Control", 0, 0, 0, nullptr, 0,
     "Takes the click file (patch:Set of the click file parameter)."},
    {EPortKind::PatchOut, "notify", "Notify", 0, 0, 0, nullptr, 0,
     "Tells the host which click file is in use."},
    {EPortKind::MidiOut, "midi_out", "Beat notes", 0, 0, 0, nullptr, 0,
     "A note on every detected beat, on the beat note channel."},
    {EPortKind::ControlIn, "quality", "Quality", 1.0f, 2.0f, 2.0f, nullptr, kHundredths | kReopens,
     "Analysis quality: 1.0 to 2.0 sets 100 to 200 candidate beat periods and analyses "
     "every 40 to 20 ms. Taken in hundredths. A change starts a new analysis beside the "
     "running one, which keeps clicking until the new one clicks its first beat."},
    {EPortKind::ControlIn, "volume", "Click volume", 0.0f, 50.0f, 200.0f, "pc", 0,
     "Gain of the click in percent: 100 % plays the sound at its own level."},
    {EPortKind::ControlIn, "source", "Click source", 0.0f, 0.0f, 1.0f, nullptr,
     kInteger | kEnumeration, "A built-in sound, or the sound of the click file.",
     kSourceLabels},
    {EPortKind::ControlIn, "sound", "Built-in sound", 0.0f, 10.0f, 49.0f, nullptr,
     kInteger | kEnumeration | kSoundNames, "One of the 50 built-in click sounds."},
    {EPortKind::ControlIn, "fm", "Frequency modulation", 0.0f, 1.0f, 1.0f, nullptr, kToggled,
     "Passes the click through a band-pass whose centre moves from beat to beat."},
    {EPortKind::ControlIn, "note", "Beat note", 0.0f, 60.0f, 127.0f, "midiNote", kInteger,
     "MIDI note number sent on each beat."},
    {EPortKind::ControlIn, "velocity", "Beat note velocity", 1.0f, 100.0f, 127.0f, nullptr,
     kInteger, "Velocity of the beat notes."},
    {EPortKind::ControlOut, "tempo", "Tempo", 0.0f, 0.0f, 200.0f, "bpm", 0,
     "The tempo of the beats clicked, over the latest 16 beat intervals: the median picks "
     "the octave, the mean of the intervals at that octave gives the tempo. 0 before the "
     "second beat."},
    {EPortKind::ControlOut, "beat", "Beat", 0.0f, 0.0f, 1.0f, nullptr, kToggled,
     "1 for 100 ms from each detected beat (and in any block that holds a beat), else 0."},
}};

constexpr std::array<PortInfo, kLatePortCount> kLate = {{
    {EPortKind::ControlIn, "music", "Music level", 0.0f, 100.0f, 100.0f, "pc", 0,
     "How much of the input goes out with the click: 100 % the music and the click, 0 % the "
     "click alone (for the headphones only, as the tool's --click-only). Taken in hundredths."},
    {EPortKind::ControlIn, "midi_channel", "Beat note channel", 1.0f, 1.0f, 16.0f, nullptr,
     kInteger, "MIDI channel of the beat notes."},
    {EPortKind::ControlIn, "note_length", "Beat note length", 1.0f, 100.0f, 1000.0f, "ms",
     kInteger, "How long each beat note lasts; the next beat's note ends it sooner."},
    {EPortKind::ControlIn, "nudge", "Click offset", -kMaxNudgeMs, 0.0f, kMaxNudgeMs, "ms", kInteger,
     "Moves the clicks and beat notes against the music: later by delaying them, earlier by "
     "delaying the music, which the plug-in reports as its latency for the host to make up."},
    {EPortKind::ControlOut, "latency", "Latency", 0.0f, 0.0f, kMaxLatencyFrames, nullptr,
     kInteger | kReportsLatency, "Frames by which the music is delayed for an early click."},
}};

// What a producer reaches for. Every sound is stored at full scale, so the
// volume is the peak: the loud one leaves 3 dB, the soft one 14 dB. The
// modulation is off: these are the sounds as they are. There is no cowbell
// among the 50 sounds; the bell is the nearest.
constexpr PresetValue kSoftValues[] = {{"source", kSourceBuiltIn}, {"volume", 20}, {"fm", 0}};
constexpr PresetValue kBellValues[] = {{"source", kSourceBuiltIn}, {"volume", 70}, {"fm", 0}};
constexpr PresetValue kThumpValues[] = {{"source", kSourceBuiltIn}, {"volume", 70}, {"fm", 0}};
// The file is the host's to choose (the click file parameter); applying
// the preset keeps the one chosen.
constexpr PresetValue kFileValues[] = {{"source", kSourceFile}, {"volume", 50}, {"fm", 0}};

constexpr std::array<PresetInfo, 4> kPresets = {{
    {"urn:quorvel:cadenz:preset:soft-click", "Soft click for headphones", "Closed Hihat", kSoftValues},
    {"urn:quorvel:cadenz:preset:loud-bell", "Loud bell", "Acid Bell", kBellValues},
    {"urn:quorvel:cadenz:preset:low-thump", "Low thump", "Bass Drum", kThumpValues},
    {"urn:quorvel:cadenz:preset:click-file", "Click file", nullptr, kFileValues},
}};

}  // namespace

std::span<const PresetInfo> Presets()
{
    return kPresets;
}

std::span<const PluginInfo> Plugins()
{
    return kPlugins;
}

std::span<const PortInfo> SharedPorts()
{
    return kShared;
}

std::span<const PortInfo> LatePorts()
{
    return kLate;
}

PortInfo PortAt(uint32_t channels, uint32_t index)
{
    if (index < kFirstAudio)
        return kShared[index];
    if (index < kFirstAudio + 2 * channels)
        return AudioPort(channels, index - kFirstAudio);
    return kLate[index - kFirstAudio - 2 * channels];
}

PortInfo AudioPort(uint32_t channels, uint32_t i)
{
    static constexpr const char* kStereoSymbols[2][2] = {{"in_left", "in_right"},
                                                         {"out_left", "out_right"}};
    static constexpr const char* kStereoNames[2][2] = {{"Left in", "Right in"},
                                                       {"Left out", "Right out"}};
    const bool output = i >= channels;
    const uint32_t c = output ? i - channels : i;
    PortInfo port{output ? EPortKind::AudioOut : EPortKind::AudioIn, nullptr, nullptr,
                  0, 0, 0, nullptr, 0, nullptr};
    if (channels == 1) {
        port.symbol = output ? "out" : "in";
        port.name = output ? "Out" : "In";
    } else {
        port.symbol = kStereoSymbols[output][c];
        port.name = kStereoNames[output][c];
    }
    return port;
}

}  // namespace cadenz::lv2
