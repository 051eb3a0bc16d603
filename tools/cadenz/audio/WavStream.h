// WAV onto a stream that cannot seek back (a pipe, a FIFO, a terminal):
// libsndfile writes WAV only where it can fill in the sizes at the end, so
// the header goes first with the sizes marked unknown, as sox writes it, and the samples follow as raw little-endian data.
#pragma once

#include <string>

// The sample types a WAV stream carries: PCM, float, A-law and mu-law.
// Others (the ADPCM family and GSM) need the finished file; 16-bit PCM
// holds what they decode to.
int WavStreamSubtype(int subtype);
// The 44- or 46-byte header of a WAV stream of unknown length.
std::string WavStreamHeader(int subtype, int channels, int sampleRate);
