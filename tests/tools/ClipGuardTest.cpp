// The clipping guard's measure of the output, against a plain count, for
// blocks of every length and the samples that are not numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "tools/cadenz/audio/ClipGuard.h"

namespace {

struct Discard : CAudioSink {
    void Write(const float*, int64_t) override {}
};

TEST(ClipGuard, MeasuresThePeakAndTheSamplesBeyondFullScale)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    std::vector<float> samples;
    uint32_t seed = 3;
    for (int i = 0; i < 10007; ++i) {
        seed = seed * 1664525u + 1013904223u;
        samples.push_back(static_cast<float>(static_cast<int32_t>(seed) / 2147483648.0 * 1.2));
    }
    samples[5] = nan;
    samples[77] = -1.0f;  // at full scale, not beyond
    samples[78] = std::nextafter(1.0f, 2.0f);
    samples[10004] = -3.5f;  // in the last block

    for (int variant = 0; variant < 6; ++variant) {
        const int channels = 1 + variant % 3;
        if (variant == 3)
            samples[4000] = -inf;
        float peak = 0.0f;
        int64_t beyond = 0;
        Discard sink;
        CClipGuard guard(sink, channels, false);
        const std::size_t frames = samples.size() / channels;
        // Blocks of 1 to 12 frames, then the rest in one.
        std::size_t first = 0;
        for (std::size_t length = 1; first + length <= frames && length <= 12; first += length, ++length)
            guard.Write(samples.data() + first * channels, static_cast<int64_t>(length));
        guard.Write(samples.data() + first * channels, static_cast<int64_t>(frames - first));
        for (std::size_t i = 0; i < frames * channels; ++i) {
            const float magnitude = std::fabs(samples[i]);
            beyond += magnitude > 1.0f ? 1 : 0;
            peak = magnitude > peak ? magnitude : peak;
        }
        const GuardReport report = guard.Finish();
        EXPECT_EQ(report.peak, peak) << variant;
        EXPECT_EQ(report.beyond, beyond) << variant;
        EXPECT_EQ(report.peak, variant < 3 ? 3.5f : inf) << variant;
    }
}

}  // namespace
