#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "StreamRuns.h"

namespace {

using namespace cadenz::test;

// The threaded effect writes exactly the samples, reports exactly the beats
// and ends in exactly the analysis state of the effect on one thread, for
// every setting, however the input is handed over and cut into chunks.
TEST(ParallelEffect, SameBitsAndBeatsAsOneThread)
{
    struct Case {
        const char* name;
        Signal input;
        EffectOptions options;
        int32_t block, chunk;
    };
    EffectOptions q1, q15, q2, fm, loud, quiet, rate48, mono, three;
    q15.quality = 1.5;
    q2.quality = 2.0;
    fm.quality = 2.0;
    fm.modulation = 1;
    loud.volume = 2.0;
    loud.modulation = 1;
    quiet.volume = 0.0;
    quiet.quality = 1.25;
    rate48.rate = 48000;
    rate48.quality = 2.0;
    mono.channels = 1;
    mono.quality = 1.5;
    mono.modulation = 1;
    three.channels = 3;
    three.quality = 2.0;

    Signal dirty = Groove(44100, 2, 20.0);
    dirty.channels[0][44100] = std::numeric_limits<float>::quiet_NaN();
    dirty.channels[1][90000] = std::numeric_limits<float>::infinity();
    dirty.channels[0][120000] = 1e-40f;  // a denormal: zero to the analysis, kept in the output
    // Steady noise after the groove: the loudness floor of the scores decides.
    Signal noiseBed = Groove(44100, 2, 20.0);
    Noise bed(3);
    for (std::size_t i = noiseBed.Frames() / 2; i < noiseBed.Frames(); ++i)
        noiseBed.channels[0][i] = noiseBed.channels[1][i] = static_cast<float>(0.3 * bed.Next());
    Signal fadeOut = Groove(44100, 2, 24.0);
    for (std::size_t i = fadeOut.Frames() / 2; i < fadeOut.Frames(); ++i)
        fadeOut.channels[0][i] = fadeOut.channels[1][i] = 0.0f;

    const Case cases[] = {
        {"quality 1.0", Groove(44100, 2, 20.0), q1, 16384, CParallelEffect::kChunkFrames},
        {"quality 1.5", Groove(44100, 2, 20.0), q15, 16384, CParallelEffect::kChunkFrames},
        {"quality 2.0", Groove(44100, 2, 20.0), q2, 16384, CParallelEffect::kChunkFrames},
        {"modulation", Groove(44100, 2, 20.0), fm, 4093, CParallelEffect::kChunkFrames},
        {"volume 2", Groove(44100, 2, 16.0), loud, 16384, 999},
        {"volume 0", Groove(44100, 2, 16.0), quiet, 16384, CParallelEffect::kChunkFrames},
        {"pulses, odd blocks and chunks", PulseTrain(44100, 20.0, 0.5, 0.25), q2, 1, 294},
        {"48 kHz", Groove(48000, 2, 16.0), rate48, 20000, 5000},
        {"mono", Groove(44100, 1, 16.0), mono, 16384, CParallelEffect::kChunkFrames},
        {"three channels", Groove(44100, 3, 16.0), three, 7000, CParallelEffect::kChunkFrames},
        {"non-finite and denormal samples", dirty, q2, 16384, CParallelEffect::kChunkFrames},
        {"silence after loud audio", fadeOut, q2, 16384, CParallelEffect::kChunkFrames},
        {"steady noise after the groove", noiseBed, q2, 16384, CParallelEffect::kChunkFrames},
        {"shorter than a window", Groove(44100, 2, 0.2), q2, 16384, CParallelEffect::kChunkFrames},
    };
    for (const Case& c : cases) {
        const Output expected = OneThread(c.input, c.options);
        ASSERT_FALSE(expected.interleaved.empty());
        if (c.input.Frames() > 44100 * 10) {
            EXPECT_GT(expected.beats.size(), 5u) << c.name << ": a fixture with beats";
        }
        ExpectSameBits(expected, Threaded(c.input, c.options, c.block, c.chunk), c.name);
    }
}

// A sink that fails stops every stage: Finish hands its error on and
// returns; an effect dropped without Finish stops its threads too.
TEST(ParallelEffect, AFailingSinkStopsTheRunWithItsError)
{
    const Signal input = Groove(44100, 2, 10.0);
    const std::vector<float> in = Interleave(input);
    Beats beats;
    auto effect = Open(EffectOptions{}, beats);
    int calls = 0;
    CParallelEffect parallel(*effect, 2, [&](const float*, int32_t) {
        if (++calls == 3)
            throw std::runtime_error("disk full");
    }, 4096);
    try {
        for (std::size_t first = 0; first < input.Frames(); first += 16384)
            parallel.Push(in.data() + first * 2,
                          static_cast<int32_t>(std::min<std::size_t>(16384, input.Frames() - first)));
        parallel.Finish();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(calls, 3);

    auto other = Open(EffectOptions{}, beats);
    CParallelEffect dropped(*other, 2, [](const float*, int32_t) {});
    dropped.Push(in.data(), 30000);
}

// The threads own the effect's stage objects only once they have had input:
// a run dropped before that (as when the tool finds no room for its reader
// thread) leaves an effect that runs on one thread to the same bits.
TEST(ParallelEffect, DroppedBeforeAnyInputTheEffectRunsOnOneThreadAsBefore)
{
    const Signal input = Groove(44100, 2, 12.0);
    EffectOptions o;
    o.quality = 1.5;
    const Output expected = OneThread(input, o);
    ASSERT_GT(expected.beats.size(), 3u);

    Beats beats;
    auto effect = Open(o, beats);
    { CParallelEffect unused(*effect, 2, [](const float*, int32_t) {}); }
    EXPECT_TRUE(CParallelEffect::Supports(*effect));
    ExpectSameBits(expected, OnItsOwn(*effect, beats, input), "after a run dropped unused");
}

// Rates with no analysis stay on one thread.
TEST(ParallelEffect, NoThreadsWithoutAnAnalysis)
{
    Beats beats;
    EffectOptions low;
    low.rate = 100;
    auto effect = Open(low, beats);
    EXPECT_FALSE(CParallelEffect::Supports(*effect));
    Signal s(2, 1000);
    auto used = Open(EffectOptions{}, beats);
    s.Process(*used, 1000);
    EXPECT_FALSE(CParallelEffect::Supports(*used)) << "an effect that has processed audio";
}

}  // namespace
