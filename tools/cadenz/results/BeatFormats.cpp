#include "tools/cadenz/results/BeatFormats.h"

// smf.h includes glib.h inside its extern "C", where glib's C++ templates cannot be.
#include <glib.h>
#include <smf.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <nlohmann/json.hpp>

#include "tools/cadenz/results/BeatListText.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool EndsWith(const std::string& text, const std::string& ending)
{
    return text.size() >= ending.size() &&
           text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// Point labels: a label track line is start, end and text, and a point has
// its end at its start.
std::string AudacityLabels(const std::vector<BeatMark>& beats)
{
    std::string text;
    char line[96];
    for (std::size_t i = 0; i < beats.size(); ++i) {
        std::snprintf(line, sizeof line, "%.6f\t%.6f\t%zu\n", beats[i].time, beats[i].time, i + 1);
        text += line;
    }
    return text;
}

// Time and value, no header: Sonic Visualiser imports it as a time-value
// layer, an instant on every beat with the running tempo as its value.
std::string SonicVisualiserCsv(const std::vector<BeatMark>& beats)
{
    std::string text;
    char line[64];
    for (const BeatMark& beat : beats) {
        std::snprintf(line, sizeof line, "%.6f,%.2f\n", beat.time, beat.tempo);
        text += line;
    }
    return text;
}

std::string Json(const std::vector<BeatMark>& beats, const TempoSummary& summary,
                 const BeatRunInfo& info)
{
    nlohmann::ordered_json beatList = nlohmann::ordered_json::array();
    for (const BeatMark& beat : beats)
        beatList.push_back({{"time", beat.time}, {"tempo", beat.tempo}});
    // The offline chooser has no quality setting: it names itself instead.
    nlohmann::ordered_json settings =
        info.offline ? nlohmann::ordered_json{{"analysis", "offline"}}
                     : nlohmann::ordered_json{{"quality", info.quality}};
    settings["volume"] = info.volume;
    settings["sound"] = info.sound;
    settings["frequencyModulation"] = info.freqModulation;
    const nlohmann::ordered_json document = {
        {"input", info.input},
        {"sampleRate", info.sampleRate},
        {"settings", settings},
        {"tempo",
         {{"bpm", summary.tempo},
          {"low", summary.low},
          {"high", summary.high},
          {"halfShare", summary.halfShare},
          {"doubleShare", summary.doubleShare}}},
        {"beats", beatList},
    };
    // A file name that is not UTF-8 has its bad bytes shown as U+FFFD:
    // JSON text is Unicode, and the rest of the list still reads.
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

// Pulses per quarter note: every beat is one quarter note.
constexpr int kPulsesPerBeat = 480;
// General MIDI percussion channel (10), and its claves.
constexpr unsigned char kDrumChannel = 9;
constexpr unsigned char kClaves = 75;
constexpr unsigned char kVelocity = 100;
constexpr int kNoteLength = kPulsesPerBeat / 8;
// A tempo's microseconds per quarter note fill three bytes.
constexpr double kSlowestQuarter = 16777215.0;

struct SmfDeleter {
    void operator()(smf_t* smf) const { smf_delete(smf); }
};

[[noreturn]] void MidiFailed(const std::string& why)
{
    throw CToolError(EExit::File, "the MIDI file could not be made: " + why);
}

void AddTempo(smf_track_t* track, int pulses, double secondsPerBeat)
{
    const auto us = static_cast<uint32_t>(
        std::clamp(std::lround(secondsPerBeat * 1e6), 1L, static_cast<long>(kSlowestQuarter)));
    unsigned char bytes[6] = {0xFF, 0x51, 0x03, static_cast<unsigned char>(us >> 16),
                              static_cast<unsigned char>(us >> 8), static_cast<unsigned char>(us)};
    smf_event_t* event = smf_event_new_from_pointer(bytes, sizeof bytes);
    if (event == nullptr)
        MidiFailed("out of memory");
    smf_track_add_event_pulses(track, event, pulses);
}

void AddNote(smf_track_t* track, int pulses, unsigned char status)
{
    smf_event_t* event = smf_event_new_from_bytes(status | kDrumChannel, kClaves,
                                                  status == 0x90 ? kVelocity : 0);
    if (event == nullptr)
        MidiFailed("out of memory");
    smf_track_add_event_pulses(track, event, pulses);
}

// Beat k on pulse (k + 1) * 480; the tempo from each beat to the next is
// the interval between them, so the file's clock meets every beat.
std::string MidiFile(const std::vector<BeatMark>& beats)
{
    std::unique_ptr<smf_t, SmfDeleter> smf(smf_new());
    if (!smf || smf_set_ppqn(smf.get(), kPulsesPerBeat) != 0)
        MidiFailed("out of memory");
    smf_track_t* track = smf_track_new();
    if (track == nullptr)
        MidiFailed("out of memory");
    smf_add_track(smf.get(), track);
    double previous = 0.0;
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const double span = beats[k].time - previous;
        AddTempo(track, static_cast<int>(k) * kPulsesPerBeat, span > 0.0 ? span : 1e-6);
        previous = beats[k].time;
    }
    for (std::size_t k = 0; k < beats.size(); ++k) {
        const int pulse = static_cast<int>(k + 1) * kPulsesPerBeat;
        AddNote(track, pulse, 0x90);
        AddNote(track, pulse + kNoteLength, 0x80);
    }
    // libsmf writes only to a named file: a file in memory, named through
    // its descriptor, so that nothing goes through a folder.
    const int fd = ::memfd_create("cadenz-midi", MFD_CLOEXEC);
    if (fd < 0)
        MidiFailed(std::string("no file in memory: ") + std::strerror(errno));
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int saved = smf_save(smf.get(), path.c_str());
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, at);
        if (got <= 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(got));
        at += got;
    }
    ::close(fd);
    if (saved != 0)
        MidiFailed("it could not be written");
    return bytes;
}

}  // namespace

std::optional<EBeatFormat> BeatFormatNamed(const std::string& name)
{
    const std::string lowered = Lower(name);
    if (lowered == "text" || lowered == "txt")
        return EBeatFormat::Text;
    if (lowered == "audacity" || lowered == "labels")
        return EBeatFormat::Audacity;
    if (lowered == "sv" || lowered == "csv" || lowered == "sonic-visualiser")
        return EBeatFormat::SonicVisualiser;
    if (lowered == "json")
        return EBeatFormat::Json;
    if (lowered == "midi" || lowered == "mid")
        return EBeatFormat::Midi;
    return std::nullopt;
}

const char* BeatFormatNames()
{
    return "text, audacity, sv, json, midi";
}

EBeatFormat BeatFormatForName(const std::string& path)
{
    const std::string lowered = Lower(path);
    if (EndsWith(lowered, ".labels.txt"))
        return EBeatFormat::Audacity;
    if (EndsWith(lowered, ".csv"))
        return EBeatFormat::SonicVisualiser;
    if (EndsWith(lowered, ".json"))
        return EBeatFormat::Json;
    if (EndsWith(lowered, ".mid") || EndsWith(lowered, ".midi"))
        return EBeatFormat::Midi;
    return EBeatFormat::Text;
}

const char* BeatFileEnding(EBeatFormat format)
{
    switch (format) {
    case EBeatFormat::Audacity: return "labels.txt";
    case EBeatFormat::SonicVisualiser: return "beats.csv";
    case EBeatFormat::Json: return "beats.json";
    case EBeatFormat::Midi: return "beats.mid";
    case EBeatFormat::Text: break;
    }
    return "beats.txt";
}

std::string FormatBeats(EBeatFormat format, const std::vector<BeatMark>& beats,
                        const TempoSummary& summary, const BeatRunInfo& info)
{
    switch (format) {
    case EBeatFormat::Audacity: return AudacityLabels(beats);
    case EBeatFormat::SonicVisualiser: return SonicVisualiserCsv(beats);
    case EBeatFormat::Json: return Json(beats, summary, info);
    case EBeatFormat::Midi: return MidiFile(beats);
    case EBeatFormat::Text: break;
    }
    return FormatBeatList(beats, info.timeFormat, info.sampleRate);
}
