// Development driver for the offline beat chooser: beats of each WAV file into
// OUTDIR/NAME.beats.txt (time<TAB>tempo), options as key=value, for tuning
// against the evaluation corpus without the tool around it.
//   offline_eval OUTDIR [key=value...] FILE...
#include <sndfile.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "offline/OfflineBeatTracker.h"

namespace {

// Looks the key up in a chain of comparisons and stores the value in the matching field. An
// unknown key returns false and changes nothing. Values arrive as double: `bands` drops the
// fraction, so 8.9 gives 8, and `logbands` is on for anything but 0.
bool SetOption(OfflineOptions& o, const std::string& key, double v) {
    TempoPathOptions& t = o.tempo;
    if (key == "window") t.windowSeconds = v;
    else if (key == "hop") t.hopSeconds = v;
    else if (key == "prior") t.priorBpm = v;
    else if (key == "octaves") t.priorOctaves = v;
    else if (key == "evidence") t.evidenceWeight = v;
    else if (key == "span") t.combSeconds = v;
    else if (key == "change") t.changeCost = v;
    else if (key == "maxchange") t.maxChangeOctaves = v;
    else if (key == "tightness") o.path.tightness = v;
    else if (key == "bands") o.onsets.bands = static_cast<int>(v);
    else if (key == "compression") o.onsets.compression = v;
    else if (key == "logbands") o.onsets.logSpacing = v != 0.0;
    else if (key == "lowhz") o.onsets.lowestHz = v;
    else if (key == "highhz") o.onsets.highestHz = v;
    else if (key == "wsec") o.onsets.windowSeconds = v;
    else return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: offline_eval OUTDIR [key=value...] FILE...\n");
        return 2;
    }
    const std::string out = argv[1];
    OfflineOptions options;
    // Becomes 1 when a file cannot be opened for reading or writing, and the loop then goes on
    // with the next argument. Wrong usage or an unknown option ends the run at once with 2.
    int status = 0;
    for (int a = 2; a < argc; ++a) {
        const std::string arg = argv[a];
        const auto eq = arg.find('=');
        // An argument with '=' counts as an option only if it has no '/', so a file named a=b.wav
        // can be passed as ./a=b.wav.
        if (eq != std::string::npos && arg.find('/') == std::string::npos) {
            if (!SetOption(options, arg.substr(0, eq), std::atof(arg.c_str() + eq + 1))) {
                std::fprintf(stderr, "unknown option %s\n", arg.c_str());
                return 2;
            }
            continue;
        }
        SF_INFO info{};
        SNDFILE* f = sf_open(arg.c_str(), SFM_READ, &info);
        if (!f) {
            std::fprintf(stderr, "%s: %s\n", arg.c_str(), sf_strerror(nullptr));
            status = 1;
            continue;
        }
        // Each file gets its own tracker with the options read so far, so an option applies to the
        // files after it and stays in force until set again.
        OfflineBeatTracker tracker(info.samplerate, options);
        std::vector<float> block(4096 * static_cast<std::size_t>(info.channels)), mono(4096);
        sf_count_t got;
        while ((got = sf_readf_float(f, block.data(), 4096)) > 0) {
            for (sf_count_t i = 0; i < got; ++i) {
                float s = 0.0f;
                for (int c = 0; c < info.channels; ++c)
                    s += block[static_cast<std::size_t>(i * info.channels + c)];
                // The mean of the channels, not the sum, keeps the level independent of their
                // number: 0.5 and -0.1 give 0.2.
                mono[static_cast<std::size_t>(i)] = s / static_cast<float>(info.channels);
            }
            tracker.Add(mono.data(), static_cast<std::size_t>(got));
        }
        sf_close(f);
        const OfflineBeats beats = tracker.Finish();
        // With no '/' in the path, npos + 1 wraps to 0 and the whole argument is kept.
        std::string name = arg.substr(arg.find_last_of('/') + 1);
        // Only the last extension goes: song.take.wav becomes song.take, and a name without a dot
        // stays whole.
        name = name.substr(0, name.find_last_of('.'));
        FILE* o = std::fopen((out + "/" + name + ".beats.txt").c_str(), "w");
        if (!o) {
            status = 1;
            continue;
        }
        for (const OfflineBeat& b : beats.beats)
            std::fprintf(o, "%.6f\t%.3f\n", b.time, b.tempo);
        std::fclose(o);
        if (!beats.problem.empty())
            std::fprintf(stderr, "%s: %s\n", arg.c_str(), beats.problem.c_str());
    }
    return status;
}
