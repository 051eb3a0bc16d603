// The sample type of an output: the input's where the container holds it,
// else the nearest one it holds, chosen as sox chooses; -b and -e pick
// among the ones it holds.
#pragma once

#include <string>

// -b and -e as given; 0 and empty: not asked for.
struct SampleRequest {
    int bits = 0;
    std::string encoding;  // sox's names: signed-integer, floating-point...
    bool Given() const { return bits != 0 || !encoding.empty(); }
};

struct SampleChoice {
    int subtype = 0;      // libsndfile's SF_FORMAT_* sample type; 0: none fits
    std::string refusal;  // why none fits, when subtype is 0
};

// The sample type for a container (`major`, a libsndfile SF_FORMAT_*
// container) given the input's. The input's own wins when the container
// holds it and it meets the request; else, in sox's order (signed, unsigned,
// float, then the others), the smallest type as precise as the input, else
// the most precise one.
SampleChoice ChooseSampleType(int major, int inputSubtype, int channels, int sampleRate,
                              const SampleRequest& request);
// Bits of precision as sox counts them: float 24, double 53, a lossy
// input 16 (what sox and ffmpeg decode it to).
int PrecisionOf(int subtype);
// The bit depth of a plain integer sample type, else 0 (no dither applies).
int IntegerBitsOf(int subtype);
// "16-bit signed-integer", "32-bit floating-point", "vorbis"...
std::string DescribeSampleType(int subtype);
// -e's names, for messages and help: "signed-integer, unsigned-integer...".
std::string EncodingNames();
bool IsKnownEncoding(const std::string& name);
// The bit depth to dither to when `outputFormat` holds integers less
// precise than `inputFormat`'s samples, else 0 (libsndfile formats).
int DitherBitsFor(int inputFormat, int outputFormat);
// -V's account of the choice: "output 24-bit signed-integer, the nearest
// a .flac file holds to 32-bit floating-point; dither to 24 bits".
std::string SampleTypeNote(int inputFormat, int outputFormat, int ditherBits, bool requested);
