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
    RawFormat raw;      // a headerless input's format; not given: the input has a header
    OutputTarget output;
    int outputFormat = 0;  // libsndfile format; 0: the input's own
    int ditherBits = 0;    // the output's bit depth where it is below the input's; 0: no dither
    std::optional<OutputTarget> beats;
    EBeatFormat beatsFormat = EBeatFormat::Text;
    ETimeFormat timeFormat = ETimeFormat::Seconds;  // of the text list
    std::string clicksFrom;  // a beat list whose beats get the clicks; empty: the analysis
    double minPeriod = 0.33;  // the candidate beat periods' range, in seconds
    double maxPeriod = 1.3;
    std::optional<OutputTarget> plot;
    EPlotFormat plotFormat = EPlotFormat::Png;
    double plotStart = 0.0;  // seconds; an end of 0: the whole file
    double plotEnd = 0.0;
    bool guard = true;  // scale integer output that would clip
    std::string tempFolder;  // for the guard's held output; empty: $TMPDIR, else /tmp
    bool noAudio = false;    // analysis only: beats and plot
    bool clickOnly = false;  // the click track alone
    bool verbose = false;    // -V: the summary tells what was decided, too
    std::string sampleNote;  // -V: the output's sample type and why
    bool offline = false;    // hear the whole file, then place every beat
    // Where the stream's decode, effect and encode run: on threads of their
    // own, unless the batch leaves no core to spare.
    EStreamSchedule schedule = EStreamSchedule::Threads;
};

struct FileResult {
    int64_t frames = 0;
    int64_t promised = -1;
    std::string plotNote;  // how --plot-range was held to the file, if it was  // what the input's header promised, when more than came
    int64_t clipped = 0;
    bool floatOutput = false;
    GuardReport guard;
    bool guarded = false;  // the guard held the output and measured it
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
