/*
 * Holds the tool's options as data: a row has the names, the name of the value, the help, the
 * group and a small function that stores the value in a ToolOptions. The command line parser
 * registers the rows in this order, which is also their order in the help, and later calls a row's
 * function once for each time its option was given, in the order typed. Rows that write the same
 * field therefore override one another, the last one winning. Text that needs reading goes through
 * the Parse functions; names and paths are stored as they came, and rules between options are left
 * to the checks that follow.
 */
#include "tools/cadenz/cli/OptionTable.h"

#include "tools/cadenz/cli/SampleOptions.h"
#include "tools/cadenz/cli/TempoOptions.h"
#include "tools/cadenz/cli/ValueParsing.h"
#include "tools/cadenz/run/Shard.h"
#include "tools/cadenz/settings/SoundBank.h"

namespace {

// Short names keep each row of the table to its names, help and effect.
using E = EOptionGroup;
using O = ToolOptions;
using V = const std::string&;

// Bounds that catch a mistyped -r or -c: far above 384 kHz, the highest
// rate in use, and 256 channels, the most the tool is tried with.
constexpr int kMostRawChannels = 256;
// Handed to ParseRawCount by the -r row, as the channel bound is by the -c row. Neither says what
// a file can hold; they exist to stop a slip of the finger, so raising one affects nothing but
// which values are refused.
constexpr int kMostRawRate = 655350;

// A nullptr as the value's name makes the row a flag, whose function gets an empty string and
// leaves it unnamed. A name may stand in one row only, and -h, --help and --version are taken by
// the parser itself: CLI11 throws when a name is added twice. CheckCommandLine asks for
// "--no-clobber" and "--force" by name, so renaming those rows means changing it too. -n and -f
// share the overwrite field, as --fm and --no-fm share freqModulation: "--fm --no-fm" ends with it
// off.
const OptionRow kOptions[] = {
    {"-o,--output", "FILE",
     "Output of a single input; - for standard output (default: NAME.cadenz.EXT beside each "
     "input)",
     E::General, [](O& o, V v) { o.output = v; }},
    {"-t,--type", "TYPE",
     "Type of the output: wav, flac, aiff, au, ogg, raw... (default: from its name; wav on "
     "standard output)",
     E::General, [](O& o, V v) { o.type = v; }},
    {"-b,--bits", "BITS",
     "Bits per sample of the output (of a headerless input: see -r): 8, 16, 24, 32, 64... (default: the input's where the "
     "output's type holds it, else the nearest it holds, as sox chooses; fewer bits than the "
     "input's get triangular dither)",
     E::General, [](O& o, V v) { o.bits = ParseBits(v); }},
    {"-e,--encoding", "ENCODING",
     "Encoding of the output's samples (of a headerless input: see -r), as sox names it: signed-integer, unsigned-integer, "
     "floating-point, mu-law, a-law, ima-adpcm, ms-adpcm, gsm-full-rate (default: as for -b)",
     E::General, [](O& o, V v) { o.encoding = ParseEncoding(v); }},
    {"-r,--rate", "RATE",
     "Sample rate of headerless input: an input named .raw or .pcm, or any input when -r or -c "
     "is given. Such input needs -r, -c, -b and -e, which then describe its little-endian "
     "samples; the output takes the nearest sample type its type holds (the tool never "
     "resamples: a file with a header keeps its own rate)",
     E::General, [](O& o, V v) { o.rate = ParseRawCount("-r", v, kMostRawRate); }},
    {"-c,--channels", "CHANNELS", "Channels of headerless input (see -r)", E::General,
     [](O& o, V v) { o.channels = ParseRawCount("-c", v, kMostRawChannels); }},
    {"-n,--no-clobber", nullptr, "Skip the inputs whose outputs exist", E::General,
     [](O& o, V) { o.overwrite = EOverwrite::Skip; }},
    {"--no-audio", nullptr,
     "Write no audio, only the beats and the plot asked for (long form only: -n is "
     "--no-clobber)",
     E::General, [](O& o, V) { o.noAudio = true; }},
    {"--click-only", nullptr,
     "Write the click track alone, of the input's length, rate and format, for a track of its "
     "own in an editor",
     E::General, [](O& o, V) { o.clickOnly = true; }},
    {"--offline", nullptr,
     "Hear the whole input first, then place every beat, from the first one: steadier beats, "
     "on the onset, at the right tempo level, and tempo changes followed, at the cost of reading "
     "the input twice (a pipe is held in --temp). Without it the tool listens as the plug-ins "
     "do, with no look-ahead. In demo: score both",
     E::General, [](O& o, V) { o.offline = true; }},
    {"-f,--force", nullptr, "Overwrite outputs that exist (default: stop and name them)",
     E::General, [](O& o, V) { o.overwrite = EOverwrite::Force; }},
    {"--beats", "FILE",
     "Write the beats found to FILE (- for standard output); DIR/ writes DIR/NAME.beats.txt, "
     "and with several inputs FILE is the ending of one beside each (beats.txt: "
     "NAME.beats.txt), or in its folder (sub/beats.txt: sub/NAME.beats.txt); the folder must "
     "exist",
     E::General, [](O& o, V v) { o.beats = v; }},
    {"--beats-format", "FORMAT",
     "Form of the beat list: text (time and tempo), audacity (a label track), sv (Sonic "
     "Visualiser CSV), json or midi (default: from the name: .labels.txt, .csv, .json, .mid; "
     "else text)",
     E::General, [](O& o, V v) { o.beatsFormat = v; }},
    {"--time-format", "UNIT",
     "Time of each beat in the text beat list: seconds, milliseconds or samples (frames at the "
     "input's rate) (default: seconds)",
     E::General, [](O& o, V v) { o.timeFormat = v; }},
    {"--clicks-from", "FILE",
     "Lay the clicks on the beats of FILE instead of the analysis: a beat list of this tool "
     "(text, labels, CSV or JSON) or one time in seconds per line, as aubio writes them",
     E::General, [](O& o, V v) { o.clicksFrom = v; }},
    {"--tempo-range", "MIN-MAX",
     "Listen for tempos from MIN to MAX BPM only, within the analysis's 47 to 181 (default: all "
     "of them)",
     E::Settings, [](O& o, V v) {
         // The tempo is kept as a range of periods, which run against it: a beat lasts 0.5 s at
         // 120 BPM and about 0.67 s at 90 BPM, so the least period belongs to the highest tempo.
         // Keep that in mind when comparing these fields with the MIN and MAX that the user typed.
         const PeriodRange range = ParseTempoRange(v);
         // Both ends are replaced together, so no end of an earlier --tempo-range or --tempo-hint
         // is left to mix with this one.
         o.minPeriod = range.least;
         o.maxPeriod = range.most;
         // Records that the user asked for a range, whatever its ends are. CheckOutputs needs this
         // to refuse a tempo option beside --offline or --clicks-from.
         o.tempoGiven = true;
     }},
    {"--tempo-hint", "BPM",
     "Listen for tempos within half an octave of BPM (the last of --tempo-range and --tempo-hint "
     "wins)",
     E::Settings, [](O& o, V v) {
         // Fills the same two fields as --tempo-range, so "--tempo-range 60-90 --tempo-hint 120"
         // listens around 120 and forgets 60-90. Half an octave is a factor of about 1.41, which
         // puts the range for 120 BPM at roughly 85 to 170.
         const PeriodRange range = ParseTempoHint(v);
         o.minPeriod = range.least;
         o.maxPeriod = range.most;
         // The same mark as for --tempo-range, which is why the message in CheckOutputs names both
         // options: from here on the two cannot be told apart.
         o.tempoGiven = true;
     }},
    {"--plot", "FILE",
     "Draw the waveform with the beats marked, as FILE.png, .svg or .pdf; DIR/ and several "
     "inputs as for --beats (DIR/NAME.png)",
     E::General, [](O& o, V v) { o.plot = v; }},
    {"--plot-range", "START-END",
     "Draw only this stretch of the file, in seconds or M:SS; 10- to the end, -10 from the "
     "start; held to the file, and said so (default: all of it)", E::General,
     [](O& o, V v) {
         // Runs while the command line is read, from the text alone, so the range is stored as
         // asked and cannot yet be compared with any file's length. "1:30-2:00" asks for the
         // stretch from 90 to 120 seconds.
         const TimeRange range = ParseTimeRange(v);
         // Start and end are stored together: after "--plot-range 5-20 --plot-range 10-" nothing
         // of the first range remains, its end included.
         o.plotStart = range.start;
         o.plotEnd = range.end;
     }},
    {"-j,--jobs", "N",
     "Files processed at once, held to what the open-file limit (ulimit -n) allows (default: "
     "one per core the run may use)",
     E::General,
     [](O& o, V v) { o.jobs = ParseJobs(v); }},
    {"--no-guard", nullptr,
     "Let integer output clip and count the clipped samples (default: scale the whole output "
     "just enough that it does not clip, and tell the gain)",
     E::General, [](O& o, V) { o.guard = false; }},
    {"--temp", "DIR",
     "Folder for the guard's held output, up to 1.3 GB per hour of stereo; from a file only "
     "where a click sounds, some 0.2 GB (default: $TMPDIR, else /tmp); nothing is left in it",
     E::General, [](O& o, V v) { o.tempFolder = v; }},
    {"-q,--quiet", nullptr, "No progress and no summary; errors only", E::General,
     [](O& o, V) { o.quiet = true; }},
    {"-V,--verbose", nullptr,
     "Also tell what the tool decided: each output's sample type and why, the guard's gain "
     "when none was needed, the inputs skipped",
     E::General, [](O& o, V) { o.verbose = true; }},
    {"--list-sounds", nullptr, "List the built-in sounds with index and length", E::General,
     [](O& o, V) { o.listSounds = true; }},
    {"--show-preset", "FILE[:SECTION]",
     "Print a preset's stored values and what they mean (default: every section)", E::General,
     [](O& o, V v) { o.showPreset = ParsePresetLocation(v, false); }},

    {"--files-from", "FILE",
     "Read the inputs from FILE (- for standard input), one path per line, after those of the "
     "command line; blank lines are skipped and a CR before the newline dropped",
     E::Batch, [](O& o, V v) { o.filesFrom = v; }},
    {"-0,--null", nullptr,
     "The list's paths end with NUL bytes, as find -print0 writes them (every other byte is "
     "the name's)",
     E::Batch, [](O& o, V) { o.nulSeparated = true; }},
    {"--shard", "K/N",
     "Process share K of N: the inputs at positions K, K+N, K+2N... of the list (K counts "
     "from 0; K = N is share 0, so Slurm's arrays from 0 or from 1 both work: --shard "
     "$SLURM_ARRAY_TASK_ID/$SLURM_ARRAY_TASK_COUNT)",
     E::Batch, [](O& o, V v) { o.shard = ParseShard(v); }},
    {"--log", "FILE.jsonl",
     "Append one JSON line per input as it finishes (path, status, reason, beats, tempo, "
     "outputs, CPU seconds); runs on one machine may share the file",
     E::Batch, [](O& o, V v) { o.log = v; }},
    {"--resume", nullptr,
     "Skip the inputs that --log's file has as done; failed ones are run again", E::Batch,
     [](O& o, V) { o.resume = true; }},
    {"--output-dir", "DIR",
     "Write each audio output into DIR, by its default name, instead of beside its input",
     E::Batch, [](O& o, V v) { o.outputDir = v; }},
    {"--keep-tree", "ROOT",
     "Keep the inputs' folders below ROOT in --output-dir, --beats DIR/ and --plot DIR/, "
     "making them as needed; every input must be inside ROOT",
     E::Batch, [](O& o, V v) { o.keepTree = v; }},

    {"--quality", "Q",
     "Analysis quality, 1.0 to 2.0 (default 2.0: twice the plug-in's candidate periods, so the "
     "analysis stays on the beat instead of half the tempo)",
     E::Settings, [](O& o, V v) { o.settings.quality = ParseQuality(v); }},
    {"--volume", "V",
     "Click volume: a gain 0 to 2, 0% to 200% or dB up to +6dB (default 50%: the click peaks "
     "near -7 dBFS, under the music's peaks)",
     E::Settings, [](O& o, V v) { o.settings.volume = ParseVolume(v); }},
    {"--sound", "NAME|INDEX",
     "Built-in click by name (any case) or index, 0 to 49 (default 10, \"Castanets\": its "
     "energy lies around 2 kHz, above the kick and bass that would mask it; see --list-sounds)",
     E::Settings, [](O& o, V v) { o.settings.sound = ParseSoundChoice(v, BuiltInSoundNames()); }},
    {"--click-file", "FILE",
     "Click with the sound of this audio file, shorter than 10 s, instead of a built-in one",
     E::Settings, [](O& o, V v) { o.settings.clickFile = v; }},
    {"--fm", nullptr, "Frequency modulation of the click on (the default)", E::Settings,
     [](O& o, V) { o.settings.freqModulation = true; }},
    {"--no-fm", nullptr, "Frequency modulation of the click off", E::Settings,
     [](O& o, V) { o.settings.freqModulation = false; }},
    {"--preset", "FILE[:SECTION]",
     "Load the settings from a section of a profile file (default section: Cadenz)",
     E::Settings, [](O& o, V v) { o.preset = ParsePresetLocation(v); }},
    {"--save-preset", "FILE[:SECTION]",
     "Save the settings to a section of a profile file (default section: Cadenz)", E::Settings,
     [](O& o, V v) { o.savePreset = ParsePresetLocation(v); }},
};

}  // namespace

// Gives a view of the table, not a copy. The parser keeps the addresses of single rows and calls
// through them after parsing, so the rows must stay where they are for as long as a parser lives.
std::span<const OptionRow> ToolOptionTable()
{
    // The span takes its length from the array, so a new row is registered and shown in the help
    // with no count to update. The array has static storage; a table built inside this function
    // would be gone when the caller reads it.
    return kOptions;
}
