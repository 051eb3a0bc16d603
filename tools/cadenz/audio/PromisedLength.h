// How many frames a file's header promises, where that differs from what
// the file holds: a WAV cut short (a copy that stopped, a full disk) reads
// as the frames that are there, and sox warns "Premature EOF"; so does the
// tool.
#pragma once

#include <sndfile.h>

#include <cstdint>

// The frames the header's data size promises, from libsndfile's account of
// the header; -1 when it gives none or marks the size unknown (as streams
// do). A file's header counts only where it promises more than the file
// holds; a `stream`'s always does, since its end is not known yet.
int64_t PromisedFrames(SNDFILE* file, int format, int channels, bool stream);
