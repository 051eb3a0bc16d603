// Click files for the tests.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "support/TestNoise.h"
#include "tools/ToolFixture.h"

namespace cadenz::test {

// A decaying noise burst of `seconds` at `rate`, 16-bit WAVE.
inline void WriteNoiseClick(const std::string& path, double seconds, int rate, int channels)
{
    std::vector<float> samples(static_cast<std::size_t>(seconds * rate) * channels);
    Noise noise(99);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i / channels) / rate;
        samples[i] = static_cast<float>(noise.Next()) * static_cast<float>(std::exp(-t / 0.05));
    }
    WriteAudio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate, samples);
}

}  // namespace cadenz::test
