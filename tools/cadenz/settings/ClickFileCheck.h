// A click file checked on the tool's side before any work, so that what a
// stream would only report as "Could not open specified waveform file!"
// (and then play no click) is named with its reason and stops the run.
// The streams' own loader decides; the checks here only name the reason.
#pragma once

#include <string>

// Readable, audio that libsndfile reads, with samples; a file error
// otherwise. For the start of a run, before any stream's rate is known.
void CheckClickFile(const std::string& path);
// Whether the loader takes the file at the stream's rate; a file error with
// the reason otherwise (too long: the file's length and the limit).
void CheckClickAtRate(const std::string& path, int streamRate);
