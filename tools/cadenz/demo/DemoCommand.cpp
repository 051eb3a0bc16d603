/*
 * Runs the demo: it synthesises a groove whose beats are known, writes it as a WAV file, puts that
 * file through RunFileTask and reports how many of the beats found lie near the true ones.
 * Settings, folder and existing files are dealt with before the groove is made, so a bad option or
 * a refused output stops the run early. With --offline the same file goes through a second,
 * beats-only run, which is scored against the same grid. Problems leave as exceptions; a normal
 * return is always EExit::Done.
 */
#include "tools/cadenz/demo/DemoCommand.h"

#include <cstdio>
#include <optional>
#include <filesystem>
#include <iostream>
#include <string>

#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/results/BeatStats.h"
#include "tools/cadenz/settings/ClickFileCheck.h"
#include "tools/cadenz/demo/DemoGroove.h"
#include "tools/cadenz/run/FileJob.h"
#include "tools/cadenz/output/OutputChecks.h"
#include "tools/cadenz/run/Progress.h"
#include "tools/cadenz/settings/SoundBank.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace {

namespace fs = std::filesystem;

// A click that stands out from the groove's own drums, loud enough to hear
// and quiet enough not to clip on the groove's own peaks.
constexpr int kDemoSound = 10;  // "Castanets"
constexpr double kDemoVolume = 0.7;
// In seconds. The report spells out "70 ms" in its text, so the two must change together.
constexpr double kTolerance = 0.070;

// A requested folder may exist already. Without a request the first free name is taken,
// cadenz-demo, then cadenz-demo-2 and so on, which leaves earlier demos untouched.
fs::path DemoFolder(const std::string& requested)
{
    std::error_code ec;
    if (!requested.empty()) {
        // The return value is also false for a folder that exists already, so only ec tells a
        // failure.
        fs::create_directories(requested, ec);
        if (ec)
            throw FileError(requested, "cannot create the folder: " + ec.message());
        return requested;
    }
    for (int n = 1; n < 1000; ++n) {
        const fs::path folder = n == 1 ? "cadenz-demo" : "cadenz-demo-" + std::to_string(n);
        // Creating the folder is also the test for a free name: false without an error means that
        // it exists, and the loop tries the next number.
        if (fs::create_directory(folder, ec))
            return folder;
        if (ec)
            throw FileError(folder.string(), "cannot create the folder: " + ec.message());
    }
    throw FileError("cadenz-demo", "every name up to cadenz-demo-999 is taken");
}

void WriteGroove(const Groove& groove, const OutputTarget& target, CTempFiles& temps)
{
    COutputFile output(target, temps);
    const AudioFormat format{SF_FORMAT_WAV | SF_FORMAT_PCM_16, groove.channels, groove.sampleRate,
                             0};
    CAudioWriter writer(output, format);
    // The writer counts frames, not samples: 200 interleaved samples in two channels are 100
    // frames.
    writer.Write(groove.interleaved.data(),
                 static_cast<int64_t>(groove.interleaved.size()) / groove.channels);
    // The writer must finish before the output is committed, so that what is committed is the
    // complete file.
    writer.Finish();
    output.Commit();
}

std::string ClickDescription(const CadenzSettings& settings)
{
    char volume[32];
    std::snprintf(volume, sizeof volume, " at %.0f%%", settings.ClickVolume * 100.0);
    // A Mode other than 0 stands for a click file. Otherwise PresetUse indexes the built-in names,
    // and an index outside them is described as silent.
    if (settings.Mode != 0)
        return "the click file" + std::string(volume);
    const std::vector<std::string> names = BuiltInSoundNames();
    if (settings.PresetUse >= 0 && static_cast<std::size_t>(settings.PresetUse) < names.size())
        return "\"" + names[settings.PresetUse] + "\"" + volume;
    return "silent";
}

// Under -n, true when an earlier demo's files are there and nothing is to
// be done; a usage error naming them without -f.
bool KeepEarlierDemo(const FileTask& task, EOverwrite overwrite, std::ostream& notes)
{
    // Problems are collected and thrown together, so the user sees every file in the way at once.
    std::vector<std::string> problems;
    bool existing = false;
    const std::vector<std::string> none;
    // Beats and plot are dereferenced without a test, so the caller must have set both.
    for (const OutputTarget* target : {&task.output, &*task.beats, &*task.plot}) {
        // A refused target is a problem under every overwrite mode, -f included; a file that
        // merely exists is one only under Refuse.
        if (const auto refused = RefusedOutput(*target, EOutputRole::Audio, none))
            problems.push_back(*refused);
        else if (target->kind == EOutputKind::ExistingFile && overwrite == EOverwrite::Refuse)
            problems.push_back(ExistsMessage(*target, false));
        existing = existing || target->kind == EOutputKind::ExistingFile;
    }
    // The groove's own WAV is the task's input, held as a plain path, so it is classified here.
    // Its message goes to the front because the file comes first in the report.
    const OutputTarget input = ClassifyOutput(task.input);
    if (input.kind == EOutputKind::ExistingFile && overwrite == EOverwrite::Refuse)
        problems.insert(problems.begin(), ExistsMessage(input, false));
    existing = existing || input.kind == EOutputKind::ExistingFile;
    if (!problems.empty())
        throw UsageErrors(problems);
    // One existing file out of the four is enough to skip the whole demo. Refused targets have
    // already thrown by now, so -n doesn't hide them.
    if (existing && overwrite == EOverwrite::Skip) {
        notes << "cadenz: demo skipped; its files exist in " << fs::path(task.input).parent_path().string()
              << " (-n)\n";
        return true;
    }
    return false;
}

}  // namespace

int RunDemo(const ToolOptions& options, CTempFiles& temps, std::ostream& out)
{
    // A copy, because the demo's defaults are filled in. They apply only without a preset, whose
    // own sound and volume would otherwise be overridden. A click file given by the user rules out
    // the default sound but still gets the default volume.
    SettingOverrides overrides = options.settings;
    if (!options.preset && !overrides.sound && !overrides.clickFile)
        overrides.sound = kDemoSound;
    if (!options.preset && !overrides.volume)
        overrides.volume = kDemoVolume;
    SettingsRecordPtr settings = LoadToolSettings(options.preset, overrides);
    ApplyOverrides(*settings, overrides);

    // A folder that DemoFolder names itself is newly created, so earlier files can turn up only in
    // one the user asked for.
    const fs::path folder = DemoFolder(options.demoDir);
    FileTask task;
    task.input = (folder / "groove.wav").string();
    task.output = ClassifyOutput((folder / "groove.cadenz.wav").string());
    task.beats = ClassifyOutput((folder / "groove.beats.txt").string());
    task.plot = ClassifyOutput((folder / "groove.png").string());
    if (KeepEarlierDemo(task, options.overwrite, std::cerr))
        return static_cast<int>(EExit::Done);
    for (OutputTarget* target : {&task.output, &*task.beats, &*task.plot})
        target->mayReplace = options.overwrite == EOverwrite::Force;

    const GroovePlan plan;
    // The click file is checked at the rate the groove will have, before any audio is synthesised.
    if (const auto clickFile = ClickFileOfRecord(*settings))
        CheckClickAtRate(*clickFile, plan.sampleRate);
    const Groove groove = SynthesiseGroove(plan);
    WriteGroove(groove, ClassifyOutput(task.input), temps);

    const int64_t frames = static_cast<int64_t>(groove.interleaved.size()) / groove.channels;
    // Progress goes to stderr, which keeps it apart from the report written to `out`. Its total is
    // the frame count of one pass.
    CProgress progress(ProgressModeFor(options.quiet, stderr), stderr, {frames});
    // Opened only now, because it reads the file that WriteGroove has just committed.
    CAudioReader input(task.input);
    const FileResult result = RunFileTask(task, input, *settings, temps,
                                          [&](int64_t done) { progress.Advance(0, done); });
    std::optional<FileResult> offline;
    if (options.offline) {
        // The same groove heard whole first: beats only, to score beside the causal ones.
        FileTask whole;
        // Output, beats and plot stay unset: this run is wanted only for the tempo and beats in
        // its result.
        whole.input = task.input;
        whole.noAudio = true;
        whole.offline = true;
        whole.tempFolder = options.tempFolder;
        // A new reader, so that the second pass starts at the beginning of the file.
        CAudioReader again(task.input);
        // No progress callback is passed, as the total covers the first pass only.
        offline = RunFileTask(whole, again, *settings, temps, {});
    }
    // Ends the progress display before the report starts, and under --quiet as well.
    progress.Finish();
    if (options.quiet)
        return static_cast<int>(EExit::Done);

    // The grid comes from the synthesis, not from the analysis: true beats start at firstBeat and
    // follow every period.
    const std::size_t near = BeatsNearGrid(result.beats, groove.firstBeat, groove.period, kTolerance);
    char line[256];
    std::snprintf(line, sizeof line,
                  "Cadenz demo: a %d-bar groove at %.1f BPM (kick, snare, claps, hats, bass, "
                  "bongos), %.1f s\n",
                  plan.bars, plan.tempo, static_cast<double>(frames) / groove.sampleRate);
    out << line;
    out << "  input   " << task.input << "\n";
    out << "  output  " << task.output.path << "   (click: " << ClickDescription(*settings) << ")\n";
    out << "  beats   " << task.beats->path << "\n";
    out << "  plot    " << task.plot->path << "\n\n";
    std::snprintf(line, sizeof line, "tempo found: %.1f BPM (true tempo %.1f BPM)\n", result.tempo,
                  plan.tempo);
    out << line;
    std::snprintf(line, sizeof line,
                  "beats found: %zu, %zu of them within 70 ms of the true beats (%d true beats)\n",
                  result.beats.size(), near, groove.beats);
    out << line;
    // Holds a value only after the second run, so the line is left out without --offline.
    if (offline) {
        const std::size_t wholeNear =
            BeatsNearGrid(offline->beats, groove.firstBeat, groove.period, kTolerance);
        std::snprintf(line, sizeof line,
                      "offline (--offline): %.1f BPM, %zu beats, %zu of them within 70 ms of the "
                      "true beats\n",
                      offline->tempo, offline->beats.size(), wholeNear);
        out << line;
    }
    if (result.clipped > 0)
        out << "clipped samples: " << result.clipped << "\n";
    out << "\nlisten: play " << task.output.path << "   (sox; or aplay, or any audio player)\n";
    return static_cast<int>(EExit::Done);
}
