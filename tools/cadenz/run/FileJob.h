// One input file from start to finish: the stream, the output audio, and
// the beat list and plot when asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cadenz/cadenz.h"
#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/results/BeatFormats.h"
#include "tools/cadenz/results/BeatPlot.h"
#include "tools/cadenz/audio/ClipGuard.h"
#include "tools/cadenz/output/OutputTarget.h"
#include "tools/cadenz/run/StreamDriver.h"
#include "tools/cadenz/output/TempFiles.h"
#include "tools/cadenz/results/TempoSummary.h"

struct FileTask {
    std::string input;  // "-": standard input
    OutputTarget output;
    int outputFormat = 0;  // libsndfile format; 0: the input's own
    std::optional<OutputTarget> beats;
    EBeatFormat beatsFormat = EBeatFormat::Text;
    std::optional<OutputTarget> plot;
    EPlotFormat plotFormat = EPlotFormat::Png;
    double plotStart = 0.0;  // seconds; an end of 0: the whole file
    double plotEnd = 0.0;
    bool guard = true;  // scale integer output that would clip
    std::string tempFolder;  // for the guard's held output; empty: $TMPDIR, else /tmp
    bool noAudio = false;    // analysis only: beats and plot
    bool clickOnly = false;  // the click track alone
    bool offline = false;    // hear the whole file, then place every beat
};

struct FileResult {
    int64_t frames = 0;
    int64_t clipped = 0;
    bool floatOutput = false;
    GuardReport guard;
    std::vector<BeatMark> beats;
    double tempo = 0.0;  // from the median inter-beat interval
    TempoSummary summary;
    std::string problem;  // why there are no beats, when the run can tell
};

// Throws a tool error naming the file; no unfinished file is left behind.
FileResult RunFileTask(const FileTask& task, CAudioReader& input, const CadenzSettings& settings,
                       CTempFiles& temps, const std::function<void(int64_t)>& progress);
// "IN -> OUT: 12 beats, 120.0 BPM", then the guard's gain, the clipped
// samples or, for float output, the samples beyond full scale.
std::string DescribeResult(const FileTask& task, const FileResult& result);
