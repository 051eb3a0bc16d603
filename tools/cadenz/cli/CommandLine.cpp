#include "tools/cadenz/cli/CommandLine.h"

#include <samplerate.h>
#include <sndfile.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/cli/BatchOptions.h"
#include "tools/cadenz/results/BeatFormats.h"
#include "tools/cadenz/cli/HelpFormatter.h"
#include "tools/cadenz/cli/NearestName.h"
#include "tools/cadenz/settings/SoundBank.h"
#include "tools/cadenz/cli/ToolError.h"
#include "tools/cadenz/cli/ValueParsing.h"
#include "tools/cadenz/run/Shard.h"

#ifndef CADENZ_VERSION
#define CADENZ_VERSION "0"
#endif

namespace {

const char* const kUsage = "cadenz [OPTIONS] FILE...\n"
                           "       cadenz [OPTIONS] demo [DIR]";

const char* const kFooter = R"(
Examples:
  cadenz song.flac                  writes song.cadenz.flac beside song.flac
  cadenz --sound "rim shot" --volume -6dB --beats - song.wav
  cat song.wav | cadenz - -o - | play -
  cadenz --quality 1.5 --save-preset my.ini:Live
  cadenz --preset my.ini:Live -j 4 *.wav
  cadenz demo                       synthesises a groove and runs it through

Each output is written beside its input as NAME.cadenz.EXT, in the input's
format and sample type. When the mix of music and click would exceed
full scale in an integer sample type, the whole output is scaled down
just enough ("guard: -1.8 dB to avoid clipping"); --no-guard clips
instead and counts the clipped samples. The guard holds the output back
until the input's end, so on a pipe the audio follows the whole run;
--no-guard streams it as it goes. Float output keeps every value and
reports its peak and the samples beyond full scale.

Outputs appear only when complete; an input
is never overwritten. An output file that exists already is not touched:
the run stops before any work and names it, unless -f (overwrite) or -n
(skip that input) is given. Inputs named NAME.cadenz.EXT are the tool's own
outputs and are skipped unless -f is given. Standard output, devices and
FIFOs are written into, never replaced; on standard output WAV has its
sizes marked unknown, as sox writes it.

The beat list has a comment line, then one line per beat: its time in
seconds and the running tempo estimate in BPM, separated by a tab. The
summary's tempo is the one the clicked beats show (their intervals), with
its range and the share of the time the estimate sat an octave away.

Presets are sections of a profile (INI) file, the same file the plug-in
reads. ClickVolume and Quality are stored as whole numbers scaled by 32767:
ClickVolume=32767 is 100 % (a gain of 1), 16383 is 50 %, 65534 is 200 %;
Quality=32767 is 1.0, 65534 is 2.0. --show-preset prints them readably.

Exit codes: 0 done, 1 bad usage, 2 a file could not be read or written.
A batch ends with a count ("38 succeeded, 2 skipped, 0 failed"): 0 when
none failed, else 2; a usage error (1) comes before any work. See
docs/batch.md for GNU parallel, Slurm arrays and resuming.
Stopped by Ctrl-C, SIGTERM or SIGHUP, it removes its unfinished outputs and
ends by that signal (the shell shows 130, 143 or 129).)";

const char* const kDemoFooter = R"(
Writes groove.wav, groove.cadenz.wav, groove.beats.txt and groove.png into
DIR. The settings options apply (cadenz demo --sound kick); the click is
"Castanets" at 70% unless chosen.)";

struct RawOptions {
    std::optional<std::string> quality;
    std::optional<std::string> volume;
    std::optional<std::string> sound;
    std::optional<std::string> clickFile;
    std::optional<std::string> preset;
    std::optional<std::string> savePreset;
    std::optional<std::string> showPreset;
    std::optional<std::string> jobs;
    std::optional<std::string> plotRange;
    std::optional<std::string> shard;
    bool nul = false;
    bool fm = false;
    bool noFm = false;
    bool noClobber = false;
    bool noGuard = false;
    bool noAudio = false;
    bool clickOnly = false;
    bool force = false;
};

std::string VersionText()
{
    // libsamplerate's text carries its copyright after the name.
    std::string samplerate = src_get_version();
    samplerate = samplerate.substr(0, samplerate.find(' '));
    return std::string("cadenz ") + CADENZ_VERSION + "\nwith " + sf_version_string() + " and " +
           samplerate;
}

void Exclusive(bool a, const char* aName, bool b, const char* bName)
{
    if (a && b)
        throw UsageError(std::string(aName) + " and " + bName + " cannot be given together");
}

void Check(const ToolOptions& o, const RawOptions& raw)
{
    Exclusive(raw.fm, "--fm", raw.noFm, "--no-fm");
    Exclusive(raw.noClobber, "-n", raw.force, "-f");
    Exclusive(raw.sound.has_value(), "--sound", raw.clickFile.has_value(), "--click-file");
    const std::size_t inputs = o.inputs.size();
    if (o.demo) {
        if (inputs > 0)
            throw UsageError("demo takes no input files, only a folder");
        if (!o.output.empty() || !o.beats.empty() || !o.plot.empty())
            throw UsageError("demo names its own outputs; -o, --beats and --plot do not apply");
        return;
    }
    CheckBatchOptions(o);
    std::error_code ec;
    if (!o.tempFolder.empty() && !std::filesystem::is_directory(o.tempFolder, ec))
        throw UsageError("--temp " + o.tempFolder + ": is not a folder");
    if (inputs == 0 && !o.listSounds && !o.savePreset && !o.showPreset)
        throw UsageError("no input files (see --help)");
    const auto stdinCount = std::count(o.inputs.begin(), o.inputs.end(), std::string("-"));
    if (stdinCount > 1)
        throw UsageError("standard input (-) can be read only once");
    if (stdinCount == 1 && o.output.empty() && !raw.noAudio)
        throw UsageError("standard input has no name to write beside; give -o FILE (or -o - "
                         "for standard output)");
    if (inputs > 1 && !o.output.empty())
        throw UsageError("-o names the output of a single input, not of " +
                         std::to_string(inputs));
    if (inputs > 1 && (o.beats == "-" || o.plot == "-"))
        throw UsageError("standard output (-) holds the beats of a single input, not of " +
                         std::to_string(inputs) + "; give DIR/ or an ending such as beats.txt");
    Exclusive(raw.noAudio, "--no-audio", raw.clickOnly, "--click-only");
    if (raw.noAudio && !o.output.empty())
        throw UsageError("--no-audio writes no audio; -o does not apply");
    if (!o.beatsFormat.empty() && !BeatFormatNamed(o.beatsFormat))
        throw UsageError("--beats-format " + o.beatsFormat + ": not one of " + BeatFormatNames());
    if (!o.type.empty() && !IsKnownType(o.type))
        throw UsageError("-t " + o.type + ": not a type libsndfile writes (wav, flac, aiff, au, "
                         "ogg, caf, w64, raw, ...)");
}

std::vector<std::string> OptionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        for (const std::string& name : option->get_lnames())
            names.push_back("--" + name);
    }
    return names;
}

// Options the parser did not know, each named with the nearest known one.
void CheckUnknown(const CLI::App& app)
{
    const std::vector<std::string> known = OptionNames(app);
    std::vector<std::string> problems;
    for (const std::string& arg : app.remaining(true)) {
        if (arg.size() < 2 || arg[0] != '-') {
            problems.push_back(arg + ": not expected here (see --help)");
            continue;
        }
        const std::string name = arg.substr(0, arg.find('='));
        std::string problem = "unknown option " + name;
        if (name.rfind("--", 0) == 0) {
            if (const auto nearest = NearestName(name, known))
                problem += "; did you mean " + *nearest + "?";
        }
        problems.push_back(problem + " (see --help)");
    }
    if (!problems.empty())
        throw UsageErrors(problems);
}

// `cadenz dmeo`: a word that names no file but nearly names the command.
void CheckCommandTypo(const ToolOptions& o)
{
    if (o.demo || o.inputs.empty())
        return;
    const std::string& first = o.inputs.front();
    std::error_code ec;
    if (first == "-" || std::filesystem::exists(first, ec) ||
        first.find_first_of("./") != std::string::npos)
        return;
    if (NearestName(first, {"demo"}))
        throw UsageError(first + ": no such file or command; did you mean 'cadenz demo'?");
}

// The parser's own complaints, in the tool's words.
std::string Reworded(const CLI::ParseError& e)
{
    const std::string text = e.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        const std::string name = text.substr(0, text.find(':'));
        return name + " needs a value (see --help)";
    }
    std::string lowered = text;
    if (!lowered.empty())
        lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    return lowered + " (see --help)";
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err)
{
    ParsedCommandLine parsed;
    ToolOptions& o = parsed.options;
    SettingOverrides& s = o.settings;
    RawOptions raw;

    CLI::App app("Lays a click track on the beats of audio files and tells where the beats are.",
                 "cadenz");
    app.formatter(std::make_shared<CHelpFormatter>(kUsage));
    app.set_help_flag("-h,--help", "This help");
    app.set_version_flag("--version", &VersionText,
                         "The version, and those of libsndfile and libsamplerate in use");
    app.fallthrough();
    app.allow_extras();
    app.add_option("FILE", o.inputs,
                   "Audio files, in any format libsndfile reads; - reads standard input")
        ->type_name("FILE...");
    app.add_option("-o,--output", o.output,
                   "Output of a single input; - for standard output (default: NAME.cadenz.EXT "
                   "beside each input)")
        ->type_name("FILE");
    app.add_option("-t,--type", o.type,
                   "Type of the output: wav, flac, aiff, au, ogg, raw... (default: from its "
                   "name; wav on standard output)")
        ->type_name("TYPE");
    app.add_flag("-n,--no-clobber", raw.noClobber, "Skip the inputs whose outputs exist");
    app.add_flag("--no-audio", raw.noAudio,
                 "Write no audio, only the beats and the plot asked for (long form only: -n is "
                 "--no-clobber)");
    app.add_flag("--click-only", raw.clickOnly,
                 "Write the click track alone, of the input's length, rate and format, for a "
                 "track of its own in an editor");
    app.add_flag("-f,--force", raw.force,
                 "Overwrite outputs that exist (default: stop and name them)");
    app.add_option("--beats", o.beats,
                   "Write the beats found to FILE (- for standard output); DIR/ writes "
                   "DIR/NAME.beats.txt, and with several inputs FILE is the ending of one beside "
                   "each (beats.txt: NAME.beats.txt)")
        ->type_name("FILE");
    app.add_option("--beats-format", o.beatsFormat,
                   "Form of the beat list: text (time and tempo), audacity (a label track), sv "
                   "(Sonic Visualiser CSV), json or midi (default: from the name: .labels.txt, "
                   ".csv, .json, .mid; else text)")
        ->type_name("FORMAT");
    app.add_option("--plot", o.plot,
                   "Draw the waveform with the beats marked, as FILE.png, .svg or .pdf; DIR/ and "
                   "several inputs as for --beats (DIR/NAME.png)")
        ->type_name("FILE");
    app.add_option("--plot-range", raw.plotRange,
                   "Draw only this stretch of the file, in seconds or M:SS (default: all of it)")
        ->type_name("START-END");
    app.add_option("-j,--jobs", raw.jobs, "Files processed at once (default: one per core)")
        ->type_name("N");
    app.add_flag("--no-guard", raw.noGuard,
                 "Let integer output clip and count the clipped samples (default: scale the "
                 "whole output just enough that it does not clip, and tell the gain)");
    app.add_option("--temp", o.tempFolder,
                   "Folder for the guard's held output, about 1.3 GB per hour of stereo "
                   "(default: $TMPDIR, else /tmp); nothing is left in it")
        ->type_name("DIR");
    app.add_flag("-q,--quiet", o.quiet, "No progress and no summary; errors only");
    app.add_flag("--list-sounds", o.listSounds, "List the built-in sounds with index and length");
    app.add_option("--show-preset", raw.showPreset,
                   "Print a preset's stored values and what they mean (default: every section)")
        ->type_name("FILE[:SECTION]");

    const auto* const batchGroup = "Batches (a library on one machine or many)";
    app.add_option("--files-from", o.filesFrom,
                   "Read the inputs from FILE (- for standard input), one path per line, after "
                   "those of the command line; blank lines are skipped and a CR before the "
                   "newline dropped")
        ->type_name("FILE")
        ->group(batchGroup);
    app.add_flag("-0,--null", raw.nul,
                 "The list's paths end with NUL bytes, as find -print0 writes them (every "
                 "other byte is the name's)")
        ->group(batchGroup);
    app.add_option("--shard", raw.shard,
                   "Process share K of N: the inputs at positions K, K+N, K+2N... of the list "
                   "(K counts from 0; K = N is share 0, so Slurm's arrays from 0 or from 1 both "
                   "work: --shard $SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT)")
        ->type_name("K/N")
        ->group(batchGroup);
    app.add_option("--log", o.log,
                   "Append one JSON line per input as it finishes (path, status, reason, beats, "
                   "tempo, outputs, CPU seconds); runs on one machine may share the file")
        ->type_name("FILE.jsonl")
        ->group(batchGroup);
    app.add_flag("--resume", o.resume,
                 "Skip the inputs that --log's file has as done; failed ones are run again")
        ->group(batchGroup);
    app.add_option("--output-dir", o.outputDir,
                   "Write each audio output into DIR, by its default name, instead of beside "
                   "its input")
        ->type_name("DIR")
        ->group(batchGroup);
    app.add_option("--keep-tree", o.keepTree,
                   "Keep the inputs' folders below ROOT in --output-dir, --beats DIR/ and "
                   "--plot DIR/, making them as needed; every input must be inside ROOT")
        ->type_name("ROOT")
        ->group(batchGroup);

    const auto* const settingsGroup = "Settings (each overrides the loaded preset)";
    app.add_option("--quality", raw.quality,
                   "Analysis quality, 1.0 to 2.0 (default 2.0: twice the plug-in's candidate "
                   "periods, so the analysis stays on the beat instead of half the tempo)")
        ->type_name("Q")
        ->group(settingsGroup);
    app.add_option("--volume", raw.volume,
                   "Click volume: a gain 0 to 2, 0% to 200% or dB up to +6dB (default 50%: "
                   "the click peaks near -7 dBFS, under the music's peaks)")
        ->type_name("V")
        ->group(settingsGroup);
    app.add_option("--sound", raw.sound,
                   "Built-in click by name (any case) or index, 0 to 49 (default 10, "
                   "\"Castanets\": its energy lies around 2 kHz, above the kick and bass that "
                   "would mask it; see --list-sounds)")
        ->type_name("NAME|INDEX")
        ->group(settingsGroup);
    app.add_option("--click-file", raw.clickFile,
                   "Click with the sound of this audio file, shorter than 10 s, instead of a "
                   "built-in one")
        ->type_name("FILE")
        ->group(settingsGroup);
    app.add_flag("--fm", raw.fm, "Frequency modulation of the click on (the default)")
        ->group(settingsGroup);
    app.add_flag("--no-fm", raw.noFm, "Frequency modulation of the click off")
        ->group(settingsGroup);
    app.add_option("--preset", raw.preset,
                   "Load the settings from a section of a profile file (default section: Cadenz)")
        ->type_name("FILE[:SECTION]")
        ->group(settingsGroup);
    app.add_option("--save-preset", raw.savePreset,
                   "Save the settings to a section of a profile file (default section: Cadenz)")
        ->type_name("FILE[:SECTION]")
        ->group(settingsGroup);

    auto* demo = app.add_subcommand(
        "demo", "Synthesise a groove at a known tempo, run it through and score the beats");
    demo->group("Commands");
    demo->formatter(std::make_shared<CHelpFormatter>("cadenz [OPTIONS] demo [DIR]"));
    demo->set_help_flag("-h,--help", "This help");
    demo->allow_extras();
    demo->add_option("DIR", o.demoDir, "Folder for the files (default: a new cadenz-demo folder here)")
        ->type_name("DIR");
    demo->footer(kDemoFooter);
    app.footer(kFooter);

    try {
        app.parse(argc, argv);
        CheckUnknown(app);
        o.demo = demo->parsed();
        if (raw.quality)
            s.quality = ParseQuality(*raw.quality);
        if (raw.volume)
            s.volume = ParseVolume(*raw.volume);
        if (raw.sound)
            s.sound = ParseSoundChoice(*raw.sound, BuiltInSoundNames());
        if (raw.clickFile)
            s.clickFile = *raw.clickFile;
        if (raw.jobs)
            o.jobs = ParseJobs(*raw.jobs);
        if (raw.plotRange) {
            const TimeRange range = ParseTimeRange(*raw.plotRange);
            o.plotStart = range.start;
            o.plotEnd = range.end;
        }
        if (raw.shard)
            o.shard = ParseShard(*raw.shard);
        AddListedInputs(o, raw.nul);
        if (raw.fm || raw.noFm)
            s.freqModulation = raw.fm;
        o.guard = !raw.noGuard;
        o.noAudio = raw.noAudio;
        o.clickOnly = raw.clickOnly;
        if (raw.noClobber)
            o.overwrite = EOverwrite::Skip;
        if (raw.force)
            o.overwrite = EOverwrite::Force;
        if (raw.preset)
            o.preset = ParsePresetLocation(*raw.preset);
        if (raw.savePreset)
            o.savePreset = ParsePresetLocation(*raw.savePreset);
        if (raw.showPreset)
            o.showPreset = ParsePresetLocation(*raw.showPreset, false);
        Check(o, raw);
        CheckCommandTypo(o);
    } catch (const CLI::ParseError& e) {
        if (e.get_exit_code() == 0) {
            app.exit(e, out, err);
            parsed.exitCode = static_cast<int>(EExit::Done);
        } else {
            err << "cadenz: " << Reworded(e) << "\n";
            parsed.exitCode = static_cast<int>(EExit::Usage);
        }
    } catch (const CToolError& e) {
        std::istringstream lines(e.what());
        for (std::string line; std::getline(lines, line);)
            err << "cadenz: " << line << "\n";
        parsed.exitCode = static_cast<int>(e.Code());
    }
    return parsed;
}
