// One input file from start to finish: the stream, the output audio, and
// the beat list and plot when asked for.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cadenz/cadenz.h"
#include "tools/cadenz/StreamDriver.h"

struct FileTask {
    std::string input;
    std::string output;
    int outputFormat = 0;      // libsndfile format; 0: the input's own
    std::string beats;         // empty: none; "-": standard output
    std::string plot;          // empty: none
};

struct FileResult {
    int64_t frames = 0;
    int64_t clipped = 0;
    std::vector<BeatMark> beats;
    double tempo = 0.0;  // median of the running estimates
};

// Throws a tool error naming the file; nothing is left behind then.
FileResult RunFileTask(const FileTask& task, const CadenzSettings& settings,
                       const std::function<void(int64_t)>& progress);
// "IN -> OUT: 12 beats, 120.0 BPM" and the clipped samples if any.
std::string DescribeResult(const FileTask& task, const FileResult& result);
