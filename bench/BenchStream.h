// The benchmarks' stream: 44.1 kHz stereo, music-like, and the click
// processor opened on it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "dsp/CadenzProcessor.h"

constexpr uint32_t kRate = 44100;

using Channels = std::vector<std::vector<float>>;

Channels MusicLike(double seconds, double loudness = 1.0);
// Quality 1.0 to 2.0, a decaying click, modulation on.
std::unique_ptr<CCadenzProcessor> MakeProcessor(double quality);
