/*
 * Runs one input through a chain of sinks and turns the outcome into audio, a beat list, a plot
 * and a summary line. Samples leave the driver for the guard, or for the click-only sink in front
 * of it, then pass the dither and reach the writer, which encodes into a claimed file. The driver
 * takes its beats from a list, from the offline two-pass run or from the stream itself. Afterwards
 * the order is fixed: guard, then writer, then beat list and plot, then finishing and renaming the
 * files. DescribeResult needs no more than the task and the result.
 */
#include "tools/cadenz/run/FileJob.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "tools/cadenz/settings/SoundBank.h"
#include "tools/cadenz/audio/ClickOnly.h"
#include "tools/cadenz/audio/InputReplay.h"
#include "tools/cadenz/audio/TpdfDither.h"
#include "tools/cadenz/results/BeatListReader.h"
#include "tools/cadenz/run/BeatListDriver.h"
#include "tools/cadenz/output/OutputFile.h"
#include "tools/cadenz/run/OfflineDriver.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace {

// The buffer holds just the numbers; the name is joined as a string, so a long one is not cut. A
// 12-beat file reads "song.wav  |  12 beats, 120.0 BPM".
std::string PlotTitle(const FileTask& task, const FileResult& result)
{
    char text[96];
    std::snprintf(text, sizeof text, "  |  %zu beats, %.1f BPM", result.beats.size(), result.tempo);
    const std::string name = task.input == kStandardStream
                                 ? ShownInput(task.input)
                                 : std::filesystem::path(task.input).filename().string();
    return name + text;
}

// --plot-range held to the file: the part of it that lies in the file, or
// the whole file when none does; what was changed, in words, else "".
std::string ClipPlotRange(PlotLayout& layout, double seconds)
{
    char text[160];
    // For a 10 s file, 12 to 20 becomes the whole file, and 8 to 20 becomes 8 to the end. A start
    // of 0 is exempt, so an empty file (0 >= 0) gets no note about a range nobody asked for.
    if (layout.start >= seconds && layout.start > 0.0) {
        std::snprintf(text, sizeof text,
                      "the plot range starts after the file's end (%.1f s): the whole file is drawn",
                      seconds);
        layout.start = 0.0;
        layout.end = 0.0;
        return text;
    }
    if (layout.end > seconds) {
        std::snprintf(text, sizeof text, "the plot range ends at the file's end, %.1f s", seconds);
        // An end of 0 stands for the file's end; the start is kept.
        layout.end = 0.0;
        return text;
    }
    return {};
}

BeatRunInfo RunInfo(const FileTask& task, const AudioFormat& format, const CadenzSettings& settings)
{
    BeatRunInfo info;
    info.input = ShownInput(task.input);
    info.sampleRate = format.sampleRate;
    info.quality = settings.Quality;
    info.volume = settings.ClickVolume;
    const std::vector<std::string> names = BuiltInSoundNames();
    // A click file takes precedence over the preset number. The number is checked against the list
    // of names, so one outside it leaves `sound` at its default instead of indexing past the end.
    if (const auto file = ClickFileOfRecord(settings))
        info.sound = *file;
    else if (settings.PresetUse >= 0 && settings.PresetUse < static_cast<int>(names.size()))
        info.sound = names[settings.PresetUse];
    info.freqModulation = settings.FreqModulation != 0;
    info.offline = task.offline;
    info.timeFormat = task.timeFormat;
    return info;
}

// False for an absent target too, so callers need not test for one first.
bool ToStandardOutput(const std::optional<OutputTarget>& target)
{
    return target && target->kind == EOutputKind::StandardOutput;
}

}  // namespace

FileResult RunFileTask(const FileTask& task, CAudioReader& input, const CadenzSettings& settings,
                       CTempFiles& temps, const std::function<void(int64_t)>& progress)
{
    // A copy for the output: rate and channels stay the input's, and just the sample format may be
    // replaced. The guard below is still given the input's own format.
    AudioFormat format = input.Format();
    if (task.outputFormat != 0)
        format.format = task.outputFormat;

    // Every output is claimed before the work starts, and all appear together.
    std::optional<COutputFile> audio;
    // The inline schedule is the one for a stream with no core to spare.
    if (!task.noAudio)
        audio.emplace(task.output, temps, task.schedule != EStreamSchedule::Inline);
    // A list for standard output claims no file; its text is written at the very end.
    std::optional<COutputFile> beatsFile;
    if (task.beats && !ToStandardOutput(task.beats))
        beatsFile.emplace(*task.beats, temps);
    std::optional<COutputFile> plotFile;
    if (task.plot)
        plotFile.emplace(*task.plot, temps);

    // Declared after the file it encodes into, so that it is destroyed first if anything below
    // throws.
    std::optional<CAudioWriter> writer;
    CNullSink nowhere;
    if (audio) {
        writer.emplace(*audio, format);
        writer->CopyTextFrom(input);
    }
    // The chain is built even without audio and then ends in the null sink, which spares the code
    // below a second path.
    CAudioSink& encoded = writer ? static_cast<CAudioSink&>(*writer) : nowhere;
    CProcessorConfig stream = StreamConfigOf(settings, format.sampleRate, format.channels);
    stream.minPeriod = task.minPeriod;
    stream.maxPeriod = task.maxPeriod;
    if (task.noAudio)
        stream.freqModulation = 0;  // with no click played it would filter only silence
    // Judged on the output's format, not the input's: where values beyond full scale survive, the
    // guard has nothing to prevent.
    const bool floatOutput = KeepsEveryValue(format.format);
    // The sinks are built from the back, since each is handed the next by reference: dither into
    // writer, guard into dither, click-only into guard. Reordering these declarations breaks the
    // chain.
    CTpdfDither dither(encoded, format.channels, task.ditherBits);
    // The guard finds the input again in the file rather than keep it too.
    CInputReplay replay(input);
    // Active just for audio output in a format that can clip, and when asked for. The replay is
    // passed only if the input can be read again; otherwise the guard gets a null pointer.
    CClipGuard guard(dither, format.channels, audio && task.guard && !floatOutput,
                     task.tempFolder, input.Format().format, input.CanReadAgain() ? &replay : nullptr);
    CClickOnly clickOnly(guard, format.channels);
    // With no audio out there is nothing to guard and no click to play.
    CAudioSink& sink = task.noAudio     ? static_cast<CAudioSink&>(nowhere)
                       : task.clickOnly ? static_cast<CAudioSink&>(clickOnly)
                                        : guard;
    StreamOptions options;
    options.overview = task.plot.has_value();
    options.clicks = !task.noAudio;
    options.schedule = task.schedule;
    // A beat list takes precedence over the offline mode. The list is read here, after the outputs
    // were claimed but before any audio is processed. `stream` is moved from in whichever branch
    // runs, so it must not be used afterwards.
    StreamOutcome outcome =
        !task.clicksFrom.empty()
            ? RunWithBeatList(input, sink, std::move(stream), ReadBeatTimes(task.clicksFrom),
                              progress, options.overview)
        : task.offline ? RunOffline(input, sink, std::move(stream), progress,
                                    {options.overview, audio.has_value(), task.tempFolder})
                       : RunStream(input, sink, std::move(stream), progress, options);

    FileResult result;
    // The guard may still hold output, so it must finish before the writer does; the other way
    // round, its last samples would reach a closed file. The clipped count is likewise read after
    // the writer's end.
    result.guard = guard.Finish();
    result.guarded = audio && task.guard && !floatOutput;
    if (writer) {
        writer->Finish();
        result.clipped = writer->ClippedSamples();
    }
    result.frames = outcome.frames;
    // Stays -1 unless the input fell short: 1000 frames promised and 900 read give 1000, which the
    // summary then reports.
    if (input.PromisedFrames() > outcome.frames)
        result.promised = input.PromisedFrames();
    result.floatOutput = floatOutput && audio;
    // From here on the beats live in `result`; `outcome` still supplies the frame count and the
    // plot's overview.
    result.beats = std::move(outcome.beats);
    result.problem = std::move(outcome.problem);
    result.summary = SummariseTempo(result.beats);
    result.tempo = result.summary.tempo;

    // Formatted before anything is renamed into place, so a failure here publishes no output. The
    // same text serves a file or standard output.
    const std::string beatText =
        task.beats ? FormatBeats(task.beatsFormat, result.beats, result.summary,
                                 RunInfo(task, format, settings))
                   : std::string();
    if (beatsFile && !beatsFile->Write(beatText.data(), beatText.size()))
        throw FileError(beatsFile->Shown(), std::string("cannot write: ") + std::strerror(errno));
    if (plotFile) {
        PlotLayout layout;
        layout.start = task.plotStart;
        layout.end = task.plotEnd;
        // The length comes from the frames really read, not from the header: 441000 frames at
        // 44100 Hz are 10 s. The cast keeps the fraction of a second.
        result.plotNote = ClipPlotRange(layout, static_cast<double>(outcome.frames) / format.sampleRate);
        DrawBeatPlot(outcome.overview, result.beats, PlotTitle(task, result), task.plotFormat,
                     *plotFile, layout);
    }

    // Every file on disk first, then only the renames: a crash leaves all
    // of an input's old outputs, or the new ones up to the last rename done.
    for (std::optional<COutputFile>* file : {&audio, &beatsFile, &plotFile})
        if (*file)
            (*file)->Finish();
    for (std::optional<COutputFile>* file : {&audio, &beatsFile, &plotFile})
        if (*file)
            (*file)->Publish();
    // Last of all, so that a list reaches a pipe after every file is in place, and an earlier
    // throw leaves standard output without one.
    if (ToStandardOutput(task.beats)) {
        std::fwrite(beatText.data(), 1, beatText.size(), stdout);
        std::fflush(stdout);
    }
    return result;
}

// `text` is reused for several parts, so each is appended to the line before the next is
// formatted.
std::string DescribeResult(const FileTask& task, const FileResult& result)
{
    char text[128];
    std::snprintf(text, sizeof text, ": %zu beat%s", result.beats.size(),
                  result.beats.size() == 1 ? "" : "s");
    std::string line = ShownInput(task.input) +
                       (task.noAudio ? std::string() : " -> " + ShownName(task.output.path)) + text;
    // A run that can tell why it found no beats says so in place of a tempo.
    if (!result.problem.empty() && result.beats.empty())
        line += "; " + result.problem;
    else if (result.summary.tempo > 0.0)
        line += ", " + DescribeTempo(result.summary);
    else
        line += result.beats.empty() ? ", so no tempo" : ", too few for a tempo";
    if (result.guard.gainDb != 0.0) {
        // A gain under a twentieth of a dB would read "-0.0 dB"; the
        // guard only ever lowers, so the least shown is -0.01.
        const bool small = std::fabs(result.guard.gainDb) < 0.05;
        // A gain of -1.26 reads "-1.3", -0.03 reads "-0.03", and -0.004 is held to "-0.01".
        std::snprintf(text, sizeof text, "; guard: %.*f dB to avoid clipping", small ? 2 : 1,
                      small ? std::min(result.guard.gainDb, -0.01) : result.guard.gainDb);
        line += text;
    }
    // Needs `guarded` as well: a gain of 0 also results when the guard was off and measured
    // nothing.
    if (task.verbose && result.guarded && result.guard.gainDb == 0.0)
        line += "; guard: no gain needed";
    if (task.verbose && !task.sampleNote.empty())
        line += "; " + task.sampleNote;
    // Float output keeps its peaks, so they are reported instead of scaled: a peak of 1.25 is 20 *
    // log10(1.25), shown as "+1.9 dBFS".
    if (result.floatOutput && result.guard.beyond > 0) {
        std::snprintf(text, sizeof text, "; peak %+.1f dBFS, %lld samples beyond full scale",
                      20.0 * std::log10(result.guard.peak),
                      static_cast<long long>(result.guard.beyond));
        line += text;
    }
    if (result.clipped > 0)
        line += ", " + std::to_string(result.clipped) + " samples clipped";
    if (!result.plotNote.empty())
        line += "; " + result.plotNote;
    if (result.promised > result.frames)
        line += "; premature end of the input: " + std::to_string(result.frames) + " of the " +
                std::to_string(result.promised) + " frames its header promises";
    return line;
}
