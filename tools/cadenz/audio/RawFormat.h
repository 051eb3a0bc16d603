// What a headerless input is, since nothing in it says: its rate, channels
// and libsndfile sample type. A rate of 0: the input has a header.
#pragma once

struct RawFormat {
    int sampleRate = 0;
    int channels = 0;
    int subtype = 0;  // SF_FORMAT_PCM_16...; read little-endian, as sox does on x86
    bool Given() const { return sampleRate != 0; }
};
