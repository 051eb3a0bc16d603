/*
 * Synthesises a repeatable stereo signal and opens a click processor to run over it. Both take
 * their rate from kRate, so a frame index means the same time to each. The signal depends only on
 * its arguments, and each processor is new and belongs to the caller, so runs do not share state.
 */
#include "BenchStream.h"

#include <cmath>
#include <stdexcept>
#include <utility>

// Drums, bass, a chord and noise at 126 BPM.
Channels MusicLike(double seconds, double loudness)
{
    const std::size_t frames = static_cast<std::size_t>(seconds * kRate);
    Channels out(2, std::vector<float>(frames));
    uint32_t seed = 1;
    const double beat = 60.0 / 126;
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits of the seed, 0 to 16,777,215, are scaled to the range from -1 up to
        // just under 1.
        const double noise = static_cast<double>(seed >> 8) / 8388608.0 - 1.0;
        // Time since the last beat, which restarts the kick's decay and phase every 0.476 s: t =
        // 1.0 gives 0.048.
        const double inBeat = std::fmod(t, beat);
        const double inEighth = std::fmod(t, beat / 2);
        const double kick = std::exp(-inBeat * 30) * std::sin(2 * 3.141592653589793 * 55 * inBeat * (1 + 2 * std::exp(-inBeat * 40)));
        const double hat = std::exp(-inEighth * 120) * noise;
        const double bass = 0.2 * std::sin(2 * 3.141592653589793 * 82.4 * t);
        const double chord = 0.08 * (std::sin(2 * 3.141592653589793 * 261.6 * t) + std::sin(2 * 3.141592653589793 * 329.6 * t) +
                                     std::sin(2 * 3.141592653589793 * 392.0 * t)) *
                             (0.6 + 0.4 * std::sin(2 * 3.141592653589793 * 0.25 * t));
        const double mix = loudness * (0.6 * kick + 0.25 * hat + bass + chord + 0.02 * noise);
        out[0][i] = static_cast<float>(mix);
        out[1][i] = static_cast<float>(0.9 * mix + 0.05 * hat);
    }
    return out;
}

std::unique_ptr<CCadenzProcessor> MakeProcessor(double quality)
{
    auto click = std::make_unique<double[]>(2000);
    for (int i = 0; i < 2000; ++i)
        click[i] = std::sin(i * 0.3) * std::exp(-i / 300.0);
    CProcessorConfig config;
    config.rate = kRate;
    config.channels = 2;
    config.quality = quality;
    config.freqModulation = 1;
    config.click = CProcessorClick::Owned(std::move(click), 2000);
    CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    // A failed opening becomes an exception, so callers can use the result without a null test.
    if (opening.processor == nullptr)
        throw std::runtime_error(opening.Message());
    return std::move(opening.processor);
}
