// Everything the command line asks for, as plain data.
#pragma once

#include <optional>
#include <string>
#include <vector>

// A profile file and the section in it.
struct PresetLocation {
    std::string file;
    std::string section;
};

// Settings given on the command line; each overrides the loaded preset.
struct SettingOverrides {
    std::optional<double> quality;
    std::optional<double> volume;
    std::optional<int> sound;  // built-in bank index
    std::optional<std::string> clickFile;
    std::optional<bool> freqModulation;
};

// What happens to an output file that exists already.
enum class EOverwrite {
    Refuse,  // the default: the run stops before any work and names it
    Skip,    // -n: its input is skipped
    Force,   // -f: replaced once the new one is complete
};

// --shard K/N: the inputs at positions p with p % N == K.
struct ShardChoice {
    unsigned index = 0;  // K, from 0; N itself is taken as 0
    unsigned count = 1;  // N
};

struct ToolOptions {
    std::vector<std::string> inputs;  // "-": standard input
    std::string output;               // -o; empty: next to the input; "-": standard output
    std::string type;                 // -t: the output's container; empty: from its name
    int bits = 0;                     // -b; 0: the nearest to the input's
    std::string encoding;             // -e; empty: the nearest to the input's
    std::optional<PresetLocation> preset;
    std::optional<PresetLocation> savePreset;
    std::optional<PresetLocation> showPreset;  // the section may be empty: all of them
    SettingOverrides settings;
    std::string beats;  // "-" for standard output
    std::string beatsFormat;  // --beats-format; empty: from the name
    std::string timeFormat;   // --time-format; empty: seconds
    std::string clicksFrom;   // --clicks-from: a beat list to lay the clicks on, not the analysis
    double minPeriod = 0.33;  // --tempo-range / --tempo-hint, as beat periods in seconds
    double maxPeriod = 1.3;
    bool tempoGiven = false;
    std::string plot;
    double plotStart = 0.0;  // --plot-range, in seconds; an end of 0: the whole file
    double plotEnd = 0.0;
    EOverwrite overwrite = EOverwrite::Refuse;
    unsigned jobs = 0;  // 0: one per core the run may use (its affinity)
    bool quiet = false;
    bool verbose = false;  // -V: what the tool decided (sample type, guard, skipped inputs)
    bool noAudio = false;
    bool clickOnly = false;
    bool offline = false;  // --offline: the whole input heard before any beat is placed
    bool guard = true;  // --no-guard: integer output clips, and the clipped samples are counted
    std::string tempFolder;  // --temp; empty: $TMPDIR, else /tmp
    bool listSounds = false;
    bool demo = false;
    std::string demoDir;  // empty: a new folder in the current directory
    // Batches: the list the inputs came from, the share of them to do,
    // where each result is logged, and where the outputs go.
    std::string filesFrom;  // --files-from; its entries are in `inputs` after the command line's
    bool nulSeparated = false;  // -0: the list's names end with NUL
    std::optional<ShardChoice> shard;
    std::string log;  // --log FILE.jsonl
    bool resume = false;
    std::string outputDir;  // --output-dir: the audio outputs' folder
    std::string keepTree;   // --keep-tree ROOT: the inputs' folders below ROOT are kept
};
