// A click file checked on the tool's side before any work, by the rules of
// the effect's own loader, so that what the loader would only report as
// "Could not open specified waveform file!" (and then play no click) is
// named with its reason and stops the run.
#pragma once

#include <string>

// Seconds a click may last: the loader refuses a file of this length or
// more at the stream's rate.
inline constexpr int kClickLimitSeconds = 10;

// Readable, audio that libsndfile reads, with samples; a file error otherwise.
void CheckClickFile(const std::string& path);
// Shorter than the limit once converted to the stream's rate, as the
// loader counts it; a file error naming both lengths otherwise.
void CheckClickLength(const std::string& path, int streamRate);
