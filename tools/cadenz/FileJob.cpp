/*
 * Carries one input through the stream into the encoded audio, then derives the beat list, the
 * plot and the summary figures from what the stream returned. The outputs are set up first, filled
 * next and committed last, so an exception on the way leaves through destructors before the first
 * commit.
 */
#include "tools/cadenz/FileJob.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "tools/cadenz/AtomicOutput.h"
#include "tools/cadenz/AudioFile.h"
#include "tools/cadenz/BeatListText.h"
#include "tools/cadenz/BeatPlot.h"
#include "tools/cadenz/BeatStats.h"
#include "tools/cadenz/ToolError.h"
#include "tools/cadenz/ToolSettings.h"

namespace {

std::string PlotTitle(const FileTask& task, const FileResult& result)
{
    char text[96];
    std::snprintf(text, sizeof text, "  |  %zu beats, %.1f BPM", result.beats.size(), result.tempo);
    return std::filesystem::path(task.input).filename().string() + text;
}

}  // namespace

FileResult RunFileTask(const FileTask& task, const CadenzSettings& settings,
                       const std::function<void(int64_t)>& progress)
{
    CAudioReader input(task.input);
    AudioFormat format = input.Format();
    // Only the format code changes; channels and sample rate stay those of the input.
    if (task.outputFormat != 0)
        format.format = task.outputFormat;

    // Every output is claimed before the work starts, and all appear together.
    CAtomicOutput audio(task.output);
    std::optional<CAtomicOutput> beatsFile;
    if (!task.beats.empty() && task.beats != "-")
        beatsFile.emplace(task.beats);
    std::optional<CAtomicOutput> plotFile;
    if (!task.plot.empty())
        plotFile.emplace(task.plot);

    CAudioWriter writer(audio, format);
    writer.CopyTextFrom(input);
    // The stream runs on a copy of its own with the callback cleared, so the caller's settings
    // stay as they were.
    SettingsRecordPtr stream = CopyToolSettings(settings);
    StreamOutcome outcome = RunStream(input, writer, *stream, progress);
    // Closing the encoder can still write buffered samples or complete the header, so this has to
    // come before the commit.
    writer.Finish();

    FileResult result;
    result.frames = outcome.frames;
    result.clipped = writer.ClippedSamples();
    result.beats = std::move(outcome.beats);
    result.tempo = MedianTempo(result.beats);

    // Formatted once for both destinations, file and standard output; an empty path skips the
    // work.
    const std::string beatText = task.beats.empty() ? std::string() : FormatBeatList(result.beats);
    if (beatsFile && !beatsFile->Write(beatText.data(), beatText.size()))
        throw FileError(task.beats, "cannot write");
    if (plotFile)
        DrawBeatPlot(outcome.overview, result.beats, PlotTitle(task, result), *plotFile);

    // Commits start only when the beat list and the plot are written too, so a failure in either
    // throws while the audio is still uncommitted.
    audio.Commit();
    if (beatsFile)
        beatsFile->Commit();
    if (plotFile)
        plotFile->Commit();
    // Printed after the commits, so a run that failed earlier puts no beat list on standard
    // output.
    if (task.beats == "-") {
        std::fwrite(beatText.data(), 1, beatText.size(), stdout);
        std::fflush(stdout);
    }
    return result;
}

std::string DescribeResult(const FileTask& task, const FileResult& result)
{
    char text[128];
    std::snprintf(text, sizeof text, ": %zu beats, %.1f BPM", result.beats.size(), result.tempo);
    std::string line = task.input + " -> " + task.output + text;
    // With 3 clipped samples the line ends in "120.0 BPM, 3 samples clipped"; with none it ends at
    // the tempo.
    if (result.clipped > 0)
        line += ", " + std::to_string(result.clipped) + " samples clipped";
    return line;
}
