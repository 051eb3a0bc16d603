/*
 * Turns argv into a ToolOptions or an exit code, with messages on the two streams it is given.
 * ParseCommandLine builds a parser from the option table, and its Parse works in a fixed order:
 * arguments are put into getopt form, CLI11 sorts them into options, inputs and the demo command,
 * unknown ones are refused, the table's rows store their values, listed inputs are added and the
 * whole is checked. The steps share one ToolOptions, so later ones rely on what earlier ones
 * stored. Help, version and parser complaints arrive as CLI::ParseError, the tool's own refusals
 * as CToolError.
 */
#include "tools/cadenz/cli/CommandLine.h"

#include <samplerate.h>
#include <sndfile.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>

#include "tools/cadenz/cli/BatchOptions.h"
#include "tools/cadenz/cli/CommandLineChecks.h"
#include "tools/cadenz/cli/GetoptSyntax.h"
#include "tools/cadenz/cli/HelpFormatter.h"
#include "tools/cadenz/cli/NearestName.h"
#include "tools/cadenz/cli/OptionTable.h"
#include "tools/cadenz/cli/ToolError.h"

#ifndef CADENZ_VERSION
// A build that sets this must give a quoted string, since VersionText joins it to other text.
#define CADENZ_VERSION "0"
#endif

namespace {

// The seven spaces of the second line match the width of "Usage: ", which make_usage puts before
// the first, so the two commands line up.
const char* const kUsage = "cadenz [OPTIONS] FILE...\n"
                           "       cadenz [OPTIONS] demo [DIR]";

// Nothing ties this text to the code: a changed default, option or exit code has to be carried
// over here by hand.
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
Quality=32767 is 1.0, 65534 is 2.0. A preset value beyond the range of
--volume or --quality is refused. --show-preset prints them readably.

Options are read as getopt reads them: --volume 50% or --volume=50%; a flag
takes no value; the last of an option given twice wins (--fm --no-fm: off);
-- ends the options (cadenz -- -take1.wav reads a file of that name).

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

// An option of the table as the parser holds it.
struct RegisteredOption {
    // Owned by the CLI::App. ApplyInOrder finds the row of a parsed option by comparing this
    // address.
    const CLI::Option* option;
    const OptionRow* row;
};

std::string VersionText()
{
    // libsamplerate's text carries its copyright after the name.
    std::string samplerate = src_get_version();
    // If the text has no space, find gives npos and the text stays whole.
    samplerate = samplerate.substr(0, samplerate.find(' '));
    return std::string("cadenz ") + CADENZ_VERSION + "\nwith " + sf_version_string() + " and " +
           samplerate;
}

std::vector<std::string> OptionNames(const CLI::App& app)
{
    std::vector<std::string> names;
    for (const CLI::Option* option : app.get_options()) {
        // get_lnames leaves off the dashes; they are put back because CheckUnknown compares names
        // as typed. Short names are left out, as one letter is a single edit from any other and
        // would make a poor hint.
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
    // Both the app and demo allow extras, so unknown arguments are kept here instead of thrown by
    // the parser; true asks for demo's as well. The problems are gathered so that one run names
    // them all.
    for (const std::string& arg : app.remaining(true)) {
        if (arg == "--")
            continue;  // the end of the options, which the parser leaves here
        if (arg.size() < 2 || arg[0] != '-') {
            problems.push_back(arg + ": not expected here (see --help)");
            continue;
        }
        // "--volme=50%" is cut to "--volme", one edit from "--volume"; with the value left on, it
        // would be too far from any name.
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

// The parser's own complaints, in the tool's words.
std::string Reworded(const CLI::ParseError& e)
{
    const std::string text = e.what();
    // The parser's text for this error starts with the option's name and a colon, and the part
    // before the colon is all that is kept.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) != nullptr) {
        const std::string name = text.substr(0, text.find(':'));
        return name + " needs a value (see --help)";
    }
    std::string lowered = text;
    if (!lowered.empty())
        lowered[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(lowered[0])));
    return lowered + " (see --help)";
}

// Registers the options of the table, in its order, with what each one is.
std::vector<RegisteredOption> RegisterOptions(CLI::App& app)
{
    const auto* const settingsGroup = "Settings (each overrides the loaded preset)";
    std::vector<RegisteredOption> registered;
    for (const OptionRow& row : ToolOptionTable()) {
        // The const matters: CLI11 takes a const string as a flag's description, but a non-const
        // one as the variable to store the flag's result in.
        const std::string help = row.help;
        // No callback is bound, so parsing merely records the values and ApplyInOrder acts on them
        // later. TakeLast keeps the parser from refusing an option given twice.
        CLI::Option* option = row.valueName == nullptr
                                  ? app.add_flag(row.names, help)
                                  : app.add_option(row.names, CLI::callback_t{}, help)
                                        ->type_name(row.valueName)
                                        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        // General rows get no group and stay under the parser's default heading.
        if (row.group == EOptionGroup::Settings)
            option->group(settingsGroup);
        if (row.group == EOptionGroup::Batch)
            option->group("Batches (a library on one machine or many)");
        // The row is kept by address, so the loop must run over references: the address of a copy
        // would dangle.
        registered.push_back({option, &row});
    }
    return registered;
}

// The command line as the parser knows it: the options, the inputs and the
// demo command, read into `options`.
class CCommandParser {
public:
    explicit CCommandParser(ToolOptions& options) : m_options(options)
    {
        m_app.formatter(std::make_shared<CHelpFormatter>(kUsage));
        m_app.set_help_flag("-h,--help", "This help");
        m_app.set_version_flag("--version", &VersionText,
                               "The version, and those of libsndfile and libsamplerate in use");
        // Lets options after the command reach this app, as in "cadenz demo --sound kick". It
        // stands before add_subcommand because a subcommand takes over its parent's setting when
        // it is created.
        m_app.fallthrough();
        m_app.allow_extras();
        // The parser writes straight into the caller's ToolOptions, which must therefore outlive
        // it.
        m_app.add_option("FILE", options.inputs,
                         "Audio files, in any format libsndfile reads; - reads standard input")
            ->type_name("FILE...");
        m_registered = RegisterOptions(m_app);

        m_pDemo = m_app.add_subcommand(
            "demo", "Synthesise a groove at a known tempo, run it through and score the beats");
        m_pDemo->group("Commands");
        // CHelpFormatter prints fixed usage lines whatever app it is given, so demo needs a
        // formatter of its own.
        m_pDemo->formatter(std::make_shared<CHelpFormatter>("cadenz [OPTIONS] demo [DIR]"));
        m_pDemo->set_help_flag("-h,--help", "This help");
        m_pDemo->allow_extras();
        m_pDemo->add_option("DIR", options.demoDir,
                            "Folder for the files (default: a new cadenz-demo folder here)")
            ->type_name("DIR");
        m_pDemo->footer(kDemoFooter);
        m_app.footer(kFooter);
    }

    // Throws the parser's errors (help and version among them) and the tool's.
    void Parse(int argc, const char* const* argv)
    {
        // Looks names up in m_app to tell flags from options with a value, so the constructor must
        // have registered them. "--volume=50%" comes back as two arguments, "--volume" and "50%".
        const GetoptArguments read = ReadGetoptArguments(m_app, argc, argv);
        // The parser takes them last first.
        m_app.parse(std::vector<std::string>(read.args.rbegin(), read.args.rend()));
        // Comes before the other checks: in "--volme 50%" the 50% is left over as an input, and
        // complaints about inputs would hide the real mistake.
        CheckUnknown(m_app);
        ApplyInOrder();
        // Set before the checks, which take another path for demo.
        m_options.demo = m_pDemo->parsed();
        // Needs the list's name and separator from ApplyInOrder, and must precede the checks that
        // count the inputs.
        AddListedInputs(m_options);
        CheckCommandLine(m_options,
                         [&](const std::string& name) { return m_app.count(name) > 0; });
        // "cadenz dmeo" gets the hint about demo, while "cadenz -- dmeo" keeps dmeo as a file's
        // name.
        if (!read.inputsAfterDoubleDash)
            CheckCommandTypo(m_options);
    }

    // Help and version on `out`, the parser's own complaints on `err`; the exit code.
    int Exit(const CLI::ParseError& e, std::ostream& out, std::ostream& err)
    {
        // Help and version are thrown as errors with exit code 0. They leave the parse before
        // ApplyInOrder, so "--volume abc --help" still shows the help.
        if (e.get_exit_code() == 0) {
            m_app.exit(e, out, err);
            return static_cast<int>(EExit::Done);
        }
        // The parser's own exit code is dropped in favour of the tool's single code for bad usage.
        err << "cadenz: " << Reworded(e) << "\n";
        return static_cast<int>(EExit::Usage);
    }

private:
    // Each option's values, in the order they were given: the last one wins,
    // and each is checked.
    void ApplyInOrder()
    {
        // How many values of each option have been used so far. For "--volume 50% -q --volume 80%"
        // the parse order is volume, quiet, volume: the first visit reads result 0 (50%), the last
        // reads result 1 (80%), which stays.
        std::map<const CLI::Option*, std::size_t> taken;
        for (const CLI::Option* option : m_app.parse_order()) {
            const auto entry =
                std::find_if(m_registered.begin(), m_registered.end(),
                             [&](const RegisteredOption& r) { return r.option == option; });
            if (entry == m_registered.end())
                continue;  // the inputs
            const std::size_t index = taken[option]++;
            const bool flag = entry->row->valueName == nullptr;
            const std::string value = flag ? std::string() : option->results().at(index);
            // "--volume=" arrives here as an empty string. Refusing it in one place spares the
            // rows of the table a check of their own.
            if (!flag && value.empty())
                throw UsageError(option->get_name() + ": the value is empty (see --help)");
            entry->row->apply(m_options, value);
        }
    }

    ToolOptions& m_options;
    // Owns the options and the subcommand that the two members below point to.
    CLI::App m_app{"Lays a click track on the beats of audio files and tells where the beats are.",
                   "cadenz"};
    CLI::App* m_pDemo = nullptr;
    std::vector<RegisteredOption> m_registered;
};

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, const char* const* argv, std::ostream& out,
                                   std::ostream& err)
{
    ParsedCommandLine parsed;
    // Built after `parsed` and so destroyed before it, as it holds references into parsed.options.
    CCommandParser parser(parsed.options);
    try {
        parser.Parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        parsed.exitCode = parser.Exit(e, out, err);
    } catch (const CToolError& e) {
        // The message may hold several lines; each gets the tool's name in front.
        std::istringstream lines(e.what());
        for (std::string line; std::getline(lines, line);)
            err << "cadenz: " << line << "\n";
        parsed.exitCode = static_cast<int>(e.Code());
    }
    // With exitCode still unset, the options have passed every check and the caller may go on.
    return parsed;
}
