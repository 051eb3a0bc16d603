/*
 * Turns the argument list into ToolOptions, or into an exit code when the run should end here.
 * CLI11 fills plain options directly and puts those that need more work into RawOptions; after the
 * parse these are converted, and Check then applies the rules that span several options. Parse
 * errors and tool errors are caught here, with their messages sent to the streams passed in. After
 * an error the options may be only partly filled, so the exit code has to be looked at first.
 */
#include "tools/cadenz/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>

#include "tools/cadenz/AudioFile.h"
#include "tools/cadenz/SoundBank.h"
#include "tools/cadenz/ToolError.h"
#include "tools/cadenz/ValueParsing.h"

#ifndef CADENZ_VERSION
// Used when the build sets no version; a build that does must define it as a quoted string, since
// it is appended to a std::string below.
#define CADENZ_VERSION "0"
#endif

namespace {

// A raw string, so line breaks and quotes print as they stand. The rules it states are kept
// elsewhere in the code, by Check among others, and have to change together with it.
const char* const kFooter = R"(
Examples:
  cadenz song.flac                  writes song.cadenz.flac beside song.flac
  cadenz --sound "rim shot" --volume -6dB --beats - song.wav
  cadenz --quality 1.5 --save-preset my.ini:Live
  cadenz --preset my.ini:Live -j 4 *.wav
  cadenz demo                       synthesises a groove and runs it through

Each output is written beside its input as NAME.cadenz.EXT, in the input's
format and sample type; integer sample types clip at full scale and the
clipped samples are reported. Outputs appear only when complete; an input
is never overwritten. An output file that exists already is not touched:
the run stops before any work and names it, unless -f (overwrite) or -n
(skip that input) is given. The beat list has a comment line, then one line per
beat: its time in seconds and the running tempo estimate in BPM, separated
by a tab.

Exit codes: 0 done, 1 bad usage, 2 a file could not be read or written.
Stopped by Ctrl-C, SIGTERM or SIGHUP, it removes its unfinished outputs and
ends by that signal (the shell shows 130, 143 or 129).)";

// Holds values as typed until the parse has succeeded. An empty optional means that the option was
// not given, which differs from one given with an empty or default value.
struct RawOptions {
    std::optional<std::string> volume;
    std::optional<std::string> sound;
    std::optional<std::string> preset;
    std::optional<std::string> savePreset;
    bool fm = false;
    bool noFm = false;
    bool noClobber = false;
    bool force = false;
};

// Runs after all conversions, because it reads demo and savePreset, which are set only after the
// parse. It throws on the first rule broken.
void Check(const ToolOptions& o)
{
    const std::size_t inputs = o.inputs.size();
    if (o.demo) {
        if (inputs > 0)
            throw UsageError("demo takes no input files");
        if (!o.output.empty() || !o.beats.empty() || !o.plot.empty())
            throw UsageError("demo names its own outputs; -o, --beats and --plot do not apply");
        // A demo makes its own input, so the rules below, which would demand an input file, must
        // not be reached.
        return;
    }
    // Listing the sounds or saving a preset is work enough by itself and needs no input.
    if (inputs == 0 && !o.listSounds && !o.savePreset)
        throw UsageError("no input files (see --help)");
    const auto stdinCount = std::count(o.inputs.begin(), o.inputs.end(), std::string("-"));
    if (stdinCount > 1)
        throw UsageError("standard input (-) can be read only once");
    // Output names are derived from the input's name, and "-" has none to derive from.
    if (stdinCount == 1 && o.output.empty())
        throw UsageError("standard input has no name to write beside; give -o FILE (or -o - "
                         "for standard output)");
    // One name cannot serve several inputs, whose results would replace each other.
    if (inputs > 1 && !o.output.empty())
        throw UsageError("-o names the output of a single input, not of " +
                         std::to_string(inputs));
    if (inputs > 1 && (!o.beats.empty() || !o.plot.empty()))
        throw UsageError("--beats and --plot take a single input, not " + std::to_string(inputs));
    if (!o.type.empty() && !IsKnownType(o.type))
        throw UsageError("-t " + o.type + ": not a type libsndfile writes (wav, flac, aiff, au, "
                         "ogg, caf, w64, raw, ...)");
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err)
{
    ParsedCommandLine parsed;
    // The options are bound by reference, so CLI11 writes straight into the result; parsed and raw
    // must therefore outlive the call to parse.
    ToolOptions& o = parsed.options;
    SettingOverrides& s = o.settings;
    RawOptions raw;

    CLI::App app("Lays a click track on the beats of audio files and tells where the beats are.",
                 "cadenz");
    app.set_version_flag("--version", std::string("cadenz ") + CADENZ_VERSION);
    // Lets the main options be given after the subcommand, as in "cadenz demo --sound kick".
    // Subcommands inherit this when they are added, so it has to come before add_subcommand.
    app.fallthrough();
    app.add_option("INPUT", o.inputs, "Audio files, in any format libsndfile reads")
        ->type_name("FILE");
    app.add_option("-o,--output", o.output, "Output file of a single input")->type_name("FILE");
    app.add_option("-t,--type", o.type, "Output type (wav, flac, aiff, au, ogg, raw, ...)")
        ->type_name("TYPE");
    // The pointer is kept so that --force can exclude it; giving both is then a parse error.
    auto* noClobber = app.add_flag("-n,--no-clobber", raw.noClobber,
                                   "Skip inputs whose outputs exist");
    app.add_flag("-f,--force", raw.force,
                 "Overwrite outputs that exist (default: stop and name them)")
        ->excludes(noClobber);

    const auto* const settingsGroup = "Settings (each overrides the loaded preset)";
    app.add_option("--quality", s.quality, "Analysis quality, 1.0 to 2.0 (default 1.0)")
        ->type_name("Q")
        ->check(CLI::Range(1.0, 2.0))
        ->group(settingsGroup);
    app.add_option("--volume", raw.volume,
                   "Click volume: a gain 0 to 2, a percentage (50%) or dB (-6dB)")
        ->type_name("V")
        ->group(settingsGroup);
    auto* sound = app.add_option("--sound", raw.sound,
                                 "Built-in click sound by name (any case) or index, 0 to 49")
                      ->type_name("NAME|INDEX")
                      ->group(settingsGroup);
    // Excluding --sound leaves a single source for the click, so no order of precedence is needed
    // between the two options.
    app.add_option("--click-file", s.clickFile, "Click with the sound of this audio file")
        ->type_name("FILE")
        ->excludes(sound)
        ->group(settingsGroup);
    auto* fm = app.add_flag("--fm", raw.fm, "Frequency modulation of the click on")
                   ->group(settingsGroup);
    app.add_flag("--no-fm", raw.noFm, "Frequency modulation of the click off")
        ->excludes(fm)
        ->group(settingsGroup);
    app.add_option("--preset", raw.preset, "Load settings from a profile file's section")
        ->type_name("FILE[:SECTION]")
        ->group(settingsGroup);
    app.add_option("--save-preset", raw.savePreset, "Save the settings to a profile file's section")
        ->type_name("FILE[:SECTION]")
        ->group(settingsGroup);
    app.add_flag("--list-sounds", o.listSounds, "List the built-in sounds with index and length");

    app.add_option("--beats", o.beats, "Write the detected beats to FILE (- for standard output)")
        ->type_name("FILE");
    app.add_option("--plot", o.plot, "Draw the waveform with the beats marked to FILE.png")
        ->type_name("FILE.png");
    // The range refuses 0 as well as numbers above 1024 during the parse.
    app.add_option("-j,--jobs", o.jobs, "Files processed at once (default: one per core)")
        ->type_name("N")
        ->check(CLI::Range(1u, 1024u));
    app.add_flag("-q,--quiet", o.quiet, "No progress and no summary; errors only");

    // The word "demo" is taken as the subcommand before it can be an input, so a file of that name
    // has to be given as "./demo".
    auto* demo = app.add_subcommand(
        "demo", "Synthesise a groove at a known tempo, run it through and score the beats");
    demo->add_option("DIR", o.demoDir, "Folder for the files (default: a new one here)")
        ->type_name("DIR");
    demo->footer(
        "Writes groove.wav, groove.cadenz.wav, groove.beats.txt and groove.png into DIR.\n"
        "The settings options apply (cadenz demo --sound kick); the click is \"Castanets\"\n"
        "at 70% unless chosen.");
    app.footer(kFooter);

    try {
        // Conversions come only after this has succeeded, so they see values that passed the range
        // and exclusion checks.
        app.parse(argc, argv);
        o.demo = demo->parsed();
        if (raw.volume)
            s.volume = ParseVolume(*raw.volume);
        if (raw.sound)
            s.sound = ParseSoundChoice(*raw.sound, BuiltInSoundNames());
        // At most one of the two flags can be set here; with neither, the default of overwrite
        // stays.
        if (raw.noClobber)
            o.overwrite = EOverwrite::Skip;
        if (raw.force)
            o.overwrite = EOverwrite::Force;
        // With --no-fm alone raw.fm is false, and that is the value stored. With neither flag the
        // setting is left untouched, so that it overrides nothing.
        if (raw.fm || raw.noFm)
            s.freqModulation = raw.fm;
        if (raw.preset)
            o.preset = ParsePresetLocation(*raw.preset);
        if (raw.savePreset)
            o.savePreset = ParsePresetLocation(*raw.savePreset);
        Check(o);
    } catch (const CLI::ParseError& e) {
        // CLI11 reports --help and --version as parse errors too, with code 0. exit prints the
        // text or message and returns the code; its various non-zero codes all become the one for
        // bad usage.
        const int code = app.exit(e, out, err);
        parsed.exitCode = code == 0 ? static_cast<int>(EExit::Done) : static_cast<int>(EExit::Usage);
    } catch (const CToolError& e) {
        err << "cadenz: " << e.what() << "\n";
        // Tool errors bring their own exit code, so a usage error thrown by Check and a file error
        // stay distinct.
        parsed.exitCode = static_cast<int>(e.Code());
    }
    return parsed;
}
