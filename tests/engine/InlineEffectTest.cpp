#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "StreamRuns.h"

namespace {

using namespace cadenz::test;

// The inline schedule writes exactly the samples, reports exactly the beats
// and ends in exactly the analysis state of the effect on one thread and of
// the threads, at every rate, channel count and setting, with pieces
// shorter and longer than the lowest band's window (0.3 s) and input
// handed over in blocks of any size, or written in place.
TEST(InlineEffect, SameBitsAndBeatsAsOneThreadAndThreads)
{
    struct Case {
        const char* name;
        Signal input;
        EffectOptions options;
        int32_t block, piece;
    };
    EffectOptions q1, q15, q2, fm, quiet, rate48, rate96, rate22, rate8, mono, three;
    q15.quality = 1.5;
    q2.quality = 2.0;
    fm.quality = 2.0;
    fm.modulation = 1;
    fm.volume = 2.0;
    quiet.volume = 0.0;
    quiet.quality = 1.25;
    rate48.rate = 48000;
    rate48.quality = 2.0;
    rate96.rate = 96000;
    rate96.quality = 1.5;
    rate22.rate = 22050;
    rate22.channels = 1;
    rate8.rate = 8000;
    rate8.modulation = 1;
    mono.channels = 1;
    mono.quality = 1.5;
    mono.modulation = 1;
    three.channels = 3;
    three.quality = 2.0;

    Signal dirty = Groove(44100, 2, 16.0);
    dirty.channels[0][44100] = std::numeric_limits<float>::quiet_NaN();
    dirty.channels[1][90000] = std::numeric_limits<float>::infinity();
    dirty.channels[0][120000] = 1e-40f;  // a denormal: zero to the analysis, kept in the output
    Signal fadeOut = Groove(44100, 2, 20.0);
    for (std::size_t i = fadeOut.Frames() / 2; i < fadeOut.Frames(); ++i)
        fadeOut.channels[0][i] = fadeOut.channels[1][i] = 0.0f;

    const int32_t piece = CInlineEffect::kPieceFrames;
    const Case cases[] = {
        {"quality 1.0", Groove(44100, 2, 20.0), q1, 16384, piece},
        {"quality 1.5", Groove(44100, 2, 20.0), q15, 16384, piece},
        {"quality 2.0, pieces longer than a window", Groove(44100, 2, 20.0), q2, 16384, 40000},
        {"modulation, volume 2, odd blocks", Groove(44100, 2, 16.0), fm, 4093, piece},
        {"volume 0", Groove(44100, 2, 16.0), quiet, 16384, piece},
        {"pulses, frame by frame, short pieces", PulseTrain(44100, 12.0, 0.5, 0.25), q2, 1, 294},
        {"pieces of one hop's frames less one", Groove(44100, 2, 12.0), q15, 20000, 293},
        {"48 kHz", Groove(48000, 2, 16.0), rate48, 20000, 5000},
        {"96 kHz, a window longer than three pieces", Groove(96000, 2, 12.0), rate96, 16384, piece},
        {"22.05 kHz mono", Groove(22050, 1, 16.0), rate22, 16384, piece},
        {"8 kHz, a window shorter than a piece", Groove(8000, 2, 16.0), rate8, 16384, piece},
        {"mono", Groove(44100, 1, 16.0), mono, 16384, piece},
        {"three channels", Groove(44100, 3, 16.0), three, 7000, 12000},
        {"non-finite and denormal samples", dirty, q2, 16384, piece},
        {"silence after loud audio", fadeOut, q2, 16384, piece},
        {"shorter than a window", Groove(44100, 2, 0.2), q2, 16384, piece},
        {"shorter than a piece", Groove(44100, 2, 0.05), q15, 100, piece},
    };
    for (const Case& c : cases) {
        const Output expected = OneThread(c.input, c.options);
        ASSERT_FALSE(expected.interleaved.empty()) << c.name;
        if (c.input.Frames() > c.options.rate * 10) {
            EXPECT_GT(expected.beats.size(), 5u) << c.name << ": a fixture with beats";
        }
        const Output inlined = Inline(c.input, c.options, c.block, c.piece);
        ExpectSameBits(expected, inlined, std::string(c.name) + ", against one thread");
        ExpectSameBits(Threaded(c.input, c.options, c.block, CParallelEffect::kChunkFrames), inlined,
                       std::string(c.name) + ", against the threads");
        ExpectSameBits(expected, Inline(c.input, c.options, c.block, c.piece, true),
                       std::string(c.name) + ", written in place");
    }
}

// Every vector path the CPU runs, the generic one forced too, gives the
// one-thread effect's bits and beats on both schedules, and the stage
// objects run on it.
TEST(StreamSchedules, SameBitsOnEveryVectorPath)
{
    EffectOptions q2, q15;
    q2.quality = 2.0;
    q2.modulation = 1;
    q15.quality = 1.5;
    const Signal groove = Groove(44100, 2, 20.0);
    const Signal pulses = PulseTrain(44100, 16.0, 0.5, 0.25);
    for (const auto& [name, input, options] :
         {std::tuple{"groove, quality 2.0", &groove, q2}, std::tuple{"pulses, quality 1.5", &pulses, q15}}) {
        const Output expected = OneThread(*input, options);
        ASSERT_GT(expected.beats.size(), 5u) << name;
        for (const ESimdPath path : RunnableSimdPaths()) {
            const ScopedSimdPath chosen(path);
            ASSERT_EQ(ChosenSimdPath(), path);
            for (const bool threads : {false, true}) {
                const Output run = threads ? Threaded(*input, options, 16384, CParallelEffect::kChunkFrames)
                                           : Inline(*input, options, 16384, CInlineEffect::kPieceFrames);
                const std::string label =
                    std::string(name) + ", " + SimdPathName(path) + (threads ? ", threads" : ", inline");
                ExpectSameBits(expected, run, label);
                // CADENZ_SIMD caps the splitter and the scorer too, not the bands only.
                for (const ESimdPath used : run.paths)
                    EXPECT_EQ(used, path) << label;
            }
        }
    }
}

// An empty stream hands nothing on, and leaves an effect that can still
// run on its own to the same bits; pushes of no frames change nothing.
TEST(InlineEffect, AnEmptyStreamHandsNothingOnAndLeavesTheEffectFresh)
{
    const Signal input = Groove(44100, 2, 12.0);
    EffectOptions o;
    o.quality = 1.5;
    const Output expected = OneThread(input, o);
    ASSERT_GT(expected.beats.size(), 3u);

    Beats beats;
    auto effect = Open(o, beats);
    int calls = 0;
    {
        CInlineEffect unused(*effect, 2, [&](const float*, int32_t) { ++calls; });
        unused.Push(nullptr, 0);
        unused.Finish();
        unused.Finish();
    }
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(beats.list.empty());
    ASSERT_TRUE(CInlineEffect::Supports(*effect));
    ExpectSameBits(expected, OnItsOwn(*effect, beats, input), "after an empty inline run");

    // Empty pushes among the real ones.
    Beats more;
    auto again = Open(o, more);
    const std::vector<float> in = Interleave(input);
    Output pushed;
    {
        CInlineEffect inlined(*again, 2, [&](const float* x, int32_t frames) {
            pushed.interleaved.insert(pushed.interleaved.end(), x, x + std::size_t(frames) * 2);
        });
        for (std::size_t first = 0; first < input.Frames(); first += 16384) {
            inlined.Push(in.data() + first * 2, 0);
            inlined.Push(in.data() + first * 2, static_cast<int32_t>(std::min<std::size_t>(16384, input.Frames() - first)));
        }
        inlined.Finish();
    }
    pushed.beats = more.list;
    pushed.state = AnalysisState(*again);
    ExpectSameBits(expected, pushed, "with empty pushes");
}

// A sink that fails stops the run with its error, from the Push that fed
// it or, for frames that wait for the end, from Finish; every later call
// says so too, and no frame reaches the sink after the failure.
TEST(InlineEffect, ASinkErrorComesBackFromPushAndFinish)
{
    struct Case {
        const char* what;
        double seconds;  // of the stream
        int failingCall;
        bool fromFinish;
    };
    const Case cases[] = {
        {"a long stream, the third block", 10.0, 3, false},
        // Shorter than the lowest band's window: the frames before the first
        // cycle go out at once, the rest wait for the end.
        {"a stream shorter than a window", 0.2, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Signal input = Groove(44100, 2, c.seconds);
        const std::vector<float> in = Interleave(input);
        Beats beats;
        auto effect = Open(EffectOptions{}, beats);
        int calls = 0;
        CInlineEffect inlined(*effect, 2, [&](const float*, int32_t) {
            if (++calls == c.failingCall)
                throw std::runtime_error("disk full");
        }, 4096);
        bool thrownByPush = false;
        std::size_t first = 0;
        try {
            for (; first < input.Frames(); first += 16384)
                inlined.Push(in.data() + first * 2,
                             static_cast<int32_t>(std::min<std::size_t>(16384, input.Frames() - first)));
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk full");
            thrownByPush = true;
        }
        EXPECT_EQ(thrownByPush, !c.fromFinish);
        if (thrownByPush) {
            EXPECT_THROW(inlined.Push(in.data(), 1000), std::runtime_error) << "a push after the failure";
        }
        try {
            inlined.Finish();
            ADD_FAILURE() << "Finish returned";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "disk full");
        }
        EXPECT_EQ(calls, c.failingCall);
    }
}

// With no click to play (as with --no-audio) the output is the input bit
// for bit, on every schedule, and the beats are those of a run with clicks.
TEST(InlineEffect, WithNoClickTheOutputIsTheInput)
{
    const Signal input = Groove(44100, 2, 16.0);
    const std::vector<float> in = Interleave(input);
    EffectOptions o;
    o.quality = 1.5;
    const Output clicked = OneThread(input, o);
    ASSERT_GT(clicked.beats.size(), 5u);
    for (const bool inPlace : {false, true}) {
        Beats beats;
        auto effect = Open(o, beats);
        effect->LendClick(nullptr, 0);
        std::vector<float> out;
        {
            CInlineEffect inlined(*effect, 2, [&](const float* x, int32_t frames) {
                out.insert(out.end(), x, x + std::size_t(frames) * 2);
            });
            if (inPlace) {
                for (std::size_t first = 0; first < input.Frames();) {
                    int32_t room = 0;
                    float* space = inlined.Space(room);
                    const auto n = static_cast<int32_t>(std::min<std::size_t>(room, input.Frames() - first));
                    std::copy_n(in.data() + first * 2, std::size_t(n) * 2, space);
                    inlined.Commit(n);
                    first += static_cast<std::size_t>(n);
                }
            } else {
                inlined.Push(in.data(), static_cast<int32_t>(input.Frames()));
            }
            inlined.Finish();
        }
        ASSERT_EQ(out.size(), in.size());
        EXPECT_EQ(std::memcmp(out.data(), in.data(), in.size() * sizeof(float)), 0) << "in place " << inPlace;
        EXPECT_TRUE(beats.list == clicked.beats) << "in place " << inPlace;
    }
}

// Input after the end is a fault of the caller's, not a new stream.
TEST(InlineEffect, InputAfterTheEndIsRefused)
{
    Beats beats;
    auto effect = Open(EffectOptions{}, beats);
    const std::vector<float> in(2000, 0.25f);
    CInlineEffect inlined(*effect, 2, [](const float*, int32_t) {});
    inlined.Push(in.data(), 1000);
    inlined.Finish();
    EXPECT_THROW(inlined.Push(in.data(), 1000), std::logic_error);
}

// Rates with no analysis, and effects that have processed audio, have no
// streaming form.
TEST(InlineEffect, NoStreamingFormWithoutAFreshAnalysis)
{
    Beats beats;
    EffectOptions low;
    low.rate = 100;
    auto effect = Open(low, beats);
    EXPECT_FALSE(CInlineEffect::Supports(*effect));
    EXPECT_THROW(CInlineEffect(*effect, 2, [](const float*, int32_t) {}), std::invalid_argument);
    Signal s(2, 1000);
    auto used = Open(EffectOptions{}, beats);
    s.Process(*used, 1000);
    EXPECT_FALSE(CInlineEffect::Supports(*used)) << "an effect that has processed audio";
}

}  // namespace
