/*
 * Refuses option combinations that parse well one by one but make no sense together.
 * CheckCommandLine expects a filled ToolOptions with the listed inputs already added; it tests
 * exclusive pairs first, then either the few rules of demo or the batch, input and output rules.
 * The first rule broken here throws a usage error, so the order decides which problem the user
 * reads. CheckCommandTypo is separate because its caller skips it when "--" marks the first input
 * as a file.
 */
#include "tools/cadenz/cli/CommandLineChecks.h"

#include <algorithm>
#include <filesystem>

#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/cli/BatchOptions.h"
#include "tools/cadenz/cli/NearestName.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/results/BeatFormats.h"
#include "tools/cadenz/results/BeatListReader.h"
#include "tools/cadenz/results/TimeFormat.h"

namespace {

void Exclusive(bool a, const char* aName, bool b, const char* bName)
{
    if (a && b)
        throw UsageError(std::string(aName) + " and " + bName + " cannot be given together");
}

void CheckDemo(const ToolOptions& o)
{
    // Inputs read from a list count too, as they were added before the checks.
    if (!o.inputs.empty())
        throw UsageError("demo takes no input files, only a folder");
    if (!o.output.empty() || !o.beats.empty() || !o.plot.empty())
        throw UsageError("demo names its own outputs; -o, --beats and --plot do not apply");
}

void CheckInputs(const ToolOptions& o)
{
    const std::size_t inputs = o.inputs.size();
    // Listing sounds and showing or saving a preset are work enough without an input.
    if (inputs == 0 && !o.listSounds && !o.savePreset && !o.showPreset)
        throw UsageError("no input files (see --help)");
    const auto stdinCount = std::count(o.inputs.begin(), o.inputs.end(), std::string("-"));
    if (stdinCount > 1)
        throw UsageError("standard input (-) can be read only once");
    // With --no-audio no output name has to be made from the input's, so "-" alone passes.
    if (stdinCount == 1 && o.output.empty() && !o.noAudio)
        throw UsageError("standard input has no name to write beside; give -o FILE (or -o - "
                         "for standard output)");
    if (inputs > 1 && !o.output.empty())
        throw UsageError("-o names the output of a single input, not of " +
                         std::to_string(inputs));
    // Just the exact name "-" is refused: any other value can serve as a folder or as an ending
    // beside each input.
    if (inputs > 1 && (o.beats == "-" || o.plot == "-"))
        throw UsageError("standard output (-) holds the beats of a single input, not of " +
                         std::to_string(inputs) + "; give DIR/ or an ending such as beats.txt");
}

void CheckOutputs(const ToolOptions& o)
{
    Exclusive(o.noAudio, "--no-audio", o.clickOnly, "--click-only");
    if (o.noAudio && !o.output.empty())
        throw UsageError("--no-audio writes no audio; -o does not apply");
    if (!o.clicksFrom.empty() && o.offline)
        throw UsageError("--clicks-from lays the clicks on its own beats; --offline does not apply");
    if (!o.clicksFrom.empty() && o.noAudio)
        throw UsageError("--clicks-from lays clicks on the audio; --no-audio writes none");
    // --offline together with --clicks-from was refused above, so exactly one of them is set here
    // and the message can name it.
    if (o.tempoGiven && (o.offline || !o.clicksFrom.empty()))
        throw UsageError(std::string("--tempo-range and --tempo-hint shape the causal analysis; ") +
                         (o.offline ? "--offline" : "--clicks-from") + " does not use it");
    // Called for its errors alone; the times it returns are dropped.
    if (!o.clicksFrom.empty())
        ReadBeatTimes(o.clicksFrom);  // a list that cannot be read stops the run before any work
    // Comes before the test for --beats, so a misspelt unit is reported first when both are wrong.
    if (!o.timeFormat.empty() && !TimeFormatNamed(o.timeFormat))
        throw UsageError("--time-format " + o.timeFormat + ": not one of seconds, milliseconds, "
                         "samples");
    if (!o.timeFormat.empty() && o.beats.empty())
        throw UsageError("--time-format applies to the beat list; give --beats");
    if (!o.beatsFormat.empty() && !BeatFormatNamed(o.beatsFormat))
        throw UsageError("--beats-format " + o.beatsFormat + ": not one of " + BeatFormatNames());
    if (!o.type.empty() && !IsKnownType(o.type))
        throw UsageError("-t " + o.type + ": not a type libsndfile writes (wav, flac, aiff, au, "
                         "ogg, caf, w64, raw, ...)");
}

}  // namespace

void CheckCommandLine(const ToolOptions& o, const std::function<bool(const std::string&)>& given)
{
    // Asks for the options as given, since -n and -f write the same field and the later one hides
    // the earlier. The sound and the click file have a field each, so their values tell enough.
    Exclusive(given("--no-clobber"), "-n", given("--force"), "-f");
    Exclusive(o.settings.sound.has_value(), "--sound", o.settings.clickFile.has_value(),
              "--click-file");
    // Demo leaves here, so the folder, batch, input and output checks below do not run for it.
    if (o.demo) {
        CheckDemo(o);
        return;
    }
    std::error_code ec;
    // The overload with an error code does not throw; a path that cannot be looked up counts as no
    // folder.
    if (!o.tempFolder.empty() && !std::filesystem::is_directory(o.tempFolder, ec))
        throw UsageError("--temp " + o.tempFolder + ": is not a folder");
    CheckBatchOptions(o);
    CheckInputs(o);
    CheckOutputs(o);
}

void CheckCommandTypo(const ToolOptions& o)
{
    if (o.demo || o.inputs.empty())
        return;
    const std::string& first = o.inputs.front();
    std::error_code ec;
    // A dot or slash marks the word as a path, so "dmeo.wav" gets no hint about the command.
    if (first == "-" || std::filesystem::exists(first, ec) ||
        first.find_first_of("./") != std::string::npos)
        return;
    // "dmeo" is one swap from "demo" and a word under six letters may be one edit away, so it
    // matches; "dome" needs two and is left alone.
    if (NearestName(first, {"demo"}))
        throw UsageError(first + ": no such file or command; did you mean 'cadenz demo'?");
}
