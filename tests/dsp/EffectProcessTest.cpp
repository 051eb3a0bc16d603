#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "EffectHarness.h"
#include "dsp/EffectBWBandPass.h"
#include "support/UnderValgrind.h"

namespace {

using namespace cadenz::test;

bool SameBits(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(EffectProcess, EmptyBlocksChangeNothing)
{
    auto e = MakeEffect({});
    ScheduleBeat(*e, 15000, 44100);
    float left[64] = {}, right[64] = {};
    CBufferDescriptor none;  // frames but no channels
    none.m_nFrames = 64;
    EXPECT_EQ(e->DoProcess(std::move(none)), 1);
    CBufferDescriptor zero;  // channels but no frames
    zero.m_Channels.PushBack(left);
    zero.m_Channels.PushBack(right);
    EXPECT_EQ(e->DoProcess(std::move(zero)), 1);
    EXPECT_EQ(View(*e).Time(), 0.0);
    EXPECT_EQ(View(*e).BeatList().Count(), 1);

    // Later blocks with channels run normally.
    Signal s(2, 20000);
    s.Process(*e, 20000);
    EXPECT_NEAR(View(*e).Time(), 20000.0 / 44100, 1e-12);
    EXPECT_EQ(View(*e).BeatList().Count(), 0);
}

TEST(EffectProcess, SilenceInSilenceOut)
{
    for (int32_t modulation : {0, 1}) {
        EffectOptions o;
        o.modulation = modulation;
        auto e = MakeEffect(o, IndexedClick(3000));
        BeatRecorder beats;
        beats.Attach(*e);
        Signal s(2, 44100 * 8);
        s.Process(*e, 16384);
        EXPECT_TRUE(beats.beats.empty());
        for (const auto& c : s.channels)
            EXPECT_TRUE(SameBits(c, std::vector<float>(c.size(), 0.0f)));
        for (int i = 0; i < 99; ++i)
            EXPECT_EQ(View(*e).Combined()[i], 0.0);
        EXPECT_EQ(View(*e).BeatList().Count(), 0);
    }
}

TEST(EffectProcess, ZeroVolumeLeavesTheInputBitForBit)
{
    EffectOptions o;
    o.volume = 0.0;
    for (int32_t modulation : {0, 1}) {
        o.modulation = modulation;
        auto e = MakeEffect(o, IndexedClick(2000));
        BeatRecorder beats;
        beats.Attach(*e);
        Signal s = PulseTrain(44100, 12.0, 0.5, 0.25);
        s.channels[0][1000] = -0.0f;
        s.channels[1][1001] = std::numeric_limits<float>::denorm_min();
        const Signal in = s;
        s.Process(*e, 16384);
        EXPECT_GT(beats.beats.size(), 5u);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(SameBits(s.channels[c], in.channels[c])) << c;
    }
}

// The analysis hears the average of the channels and every channel gets
// the same click: a silent right channel carries the click alone, and a
// mono stream of the average gets the same clicks.
TEST(EffectProcess, EveryChannelGetsTheSameClickOfTheAverage)
{
    Signal stereo = PulseTrain(44100, 12.0, 0.5, 0.25);
    for (float& x : stereo.channels[0])
        x *= 2.0f;
    std::fill(stereo.channels[1].begin(), stereo.channels[1].end(), 0.0f);
    Signal mono(1, stereo.Frames());
    for (std::size_t i = 0; i < mono.Frames(); ++i)
        mono.channels[0][i] = stereo.channels[0][i] * 0.5f;
    const Signal stereoIn = stereo, monoIn = mono;

    EffectOptions o;
    auto a = MakeEffect(o, IndexedClick(2000));
    o.channels = 1;
    auto b = MakeEffect(o, IndexedClick(2000));
    stereo.Process(*a, 16384);
    mono.Process(*b, 16384);

    const std::vector<float>& click = stereo.channels[1];
    int clicked = 0;
    for (std::size_t i = 0; i < stereo.Frames(); ++i) {
        clicked += click[i] != 0.0f;
        ASSERT_EQ(stereo.channels[0][i], stereoIn.channels[0][i] + click[i]) << i;
        ASSERT_EQ(mono.channels[0][i], monoIn.channels[0][i] + click[i]) << i;
    }
    EXPECT_GT(clicked, 5 * 2000);
}

TEST(EffectProcess, ClickRunsOnAcrossBlocksAndRestartsAtANewBeat)
{
    auto e = MakeEffect({44100, 1}, IndexedClick(20000));
    const std::vector<double> click = IndexedClick(20000);
    const int first = 15900, second = first + 17640;  // 0.4 s apart
    ScheduleBeat(*e, first, 44100);   // 100 frames before a block ends
    ScheduleBeat(*e, second, 44100);  // while the first click still sounds
    Signal s(1, 66150);
    s.Process(*e, 1000);
    const std::vector<float>& out = s.channels[0];
    for (int i = 0; i < first; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    for (int k = 0; k < 17640; ++k)
        ASSERT_EQ(out[first + k], static_cast<float>(click[k])) << k;
    for (int k = 0; k < 20000; ++k)
        ASSERT_EQ(out[second + k], static_cast<float>(click[k])) << k;
    for (int i = second + 20000; i < 66150; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

// A host that changes the click while it processes lends samples it owns:
// the click that sounds stops at once, and the next beat plays the lent one.
TEST(EffectProcess, ALentClickStopsTheSoundingOneAndPlaysFromTheNextBeat)
{
    auto e = MakeEffect({44100, 1}, IndexedClick(20000));
    const std::vector<double> own = IndexedClick(20000);
    std::vector<double> lent(3000);
    for (std::size_t i = 0; i < lent.size(); ++i)
        lent[i] = -static_cast<double>(i + 1) / 8192.0;
    const int first = 15900, change = first + 5000, second = first + 17640;  // 0.4 s apart
    ScheduleBeat(*e, first, 44100);
    ScheduleBeat(*e, second, 44100);

    std::vector<float> out(second + 6000);
    CBufferDescriptor block;
    block.m_Channels.PushBack(nullptr);
    const auto run = [&](int from, int to) {
        block.m_Channels.Data()[0] = out.data() + from;
        block.m_nFrames = to - from;
        e->ProcessInPlace(block);
    };
    run(0, change);
    e->LendClick(lent.data(), static_cast<int32_t>(lent.size()));
    EXPECT_EQ(View(*e).Click(), lent.data());
    run(change, static_cast<int>(out.size()));

    for (int k = 0; k < change - first; ++k)
        ASSERT_EQ(out[first + k], static_cast<float>(own[k])) << k;
    for (int i = change; i < second; ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
    for (std::size_t k = 0; k < lent.size(); ++k)
        ASSERT_EQ(out[second + k], static_cast<float>(lent[k])) << k;
    for (std::size_t i = second + lent.size(); i < out.size(); ++i)
        ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(EffectProcess, ModulationStepsThroughATwelveBeatCycle)
{
    auto e = MakeEffect({});
    BeatRecorder beats;
    beats.Attach(*e);
    for (int b = 0; b < 14; ++b)
        ScheduleBeat(*e, 20000 + b * 17640, 44100);
    Signal s(2, 20000 + 14 * 17640);
    s.Process(*e, 16384);
    const int steps[] = {1, 2, 3, 4, 5, 6, 5, 4, 3, 2, 1, 0, 1, 2};
    const int centres[] = {250, 291, 375, 541, 875, 1541, 2875};
    const int bandwidths[] = {120, 140, 180, 260, 420, 740, 1380};
    ASSERT_EQ(beats.beats.size(), 14u);
    for (int b = 0; b < 14; ++b) {
        EXPECT_EQ(beats.beats[b].step, steps[b]) << b;
        EXPECT_EQ(beats.beats[b].centre, centres[steps[b]]) << b;
        EXPECT_EQ(beats.beats[b].bandwidth, bandwidths[steps[b]]) << b;
        EXPECT_EQ(beats.beats[b].period, 0.0);  // no analysis has had a candidate
    }
}

// With modulation on the click goes through the band-pass of the step,
// designed at 44.1 kHz whatever the stream's rate, and is doubled.
TEST(EffectProcess, ModulatedClickIsFilteredAndDoubled)
{
    for (uint32_t rate : {44100u, 48000u}) {
        EffectOptions o;
        o.rate = rate;
        o.channels = 1;
        o.modulation = 1;
        o.volume = 0.5;
        const std::vector<double> click = IndexedClick(2000);
        auto e = MakeEffect(o, click);
        BeatRecorder beats;
        beats.Attach(*e);
        ScheduleBeat(*e, 15000, rate);
        Signal s(1, 18000);
        s.Process(*e, 4096);
        ASSERT_EQ(beats.beats.size(), 1u);
        EXPECT_EQ(beats.beats[0].centre, 291);
        EXPECT_EQ(beats.beats[0].bandwidth, 140);
        EXPECT_EQ(beats.beats[0].filterRate, 44100u);

        CEffectBWBandPass reference;
        reference.m_nCenterFreq = 291;
        reference.m_nBandwidth = 140;
        CadenzStreamInfo info{};
        info.nChannels = 1;
        info.nSamplesPerSec = 44100;
        reference.Init(info);
        std::vector<float> want(3000, 0.0f);
        for (int k = 0; k < 2000; ++k)
            want[k] = static_cast<float>(click[k] * 0.5);
        float* p = want.data();
        reference.Filter(&p, 1, 3000);
        for (float& w : want)
            w = static_cast<float>(w * 2.0);
        for (int k = 0; k < 3000; ++k)
            ASSERT_EQ(s.channels[0][15000 + k], want[k]) << rate << " " << k;
        for (int i = 0; i < 15000; ++i)
            ASSERT_EQ(s.channels[0][i], 0.0f);
    }
}

// Long blocks go in pieces; block size never changes the result.
TEST(EffectProcess, BlockSizeDoesNotMatter)
{
    const Signal in = PulseTrain(44100, 14.0, 0.45, 0.3);
    std::vector<Signal> outs;
    for (std::size_t block : {std::size_t(1) << 30, std::size_t(50001), std::size_t(16384),
                              std::size_t(1000), std::size_t(1)}) {
        auto e = MakeEffect({}, IndexedClick(2000));
        Signal s = in;
        s.Process(*e, block);
        outs.push_back(s);
    }
    for (std::size_t k = 1; k < outs.size(); ++k)
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(SameBits(outs[k].channels[c], outs[0].channels[c])) << k;
    EXPECT_FALSE(SameBits(outs[0].channels[0], in.channels[0]));
}

// Beats due on the edges the effect's frame loop keeps to fall on their own
// frames, whatever the blocks: the last frame of a block and of a stretch
// the splitter runs ahead, the first of the next, a frame that ends an
// envelope step, the frame after it; with frames one at a time among the
// block sizes, and the same output bits from every size.
TEST(EffectProcess, BeatsOnTheFrameLoopsEdgesFallOnTheirFrames)
{
    const std::vector<int64_t> beats = {16383, 32768, 159 * 294 - 1, 205 * 294, 81919, 98560};
    Signal in(2, 110000);
    Noise noise(4);
    for (std::size_t i = 0; i < in.Frames(); ++i)
        in.channels[0][i] = in.channels[1][i] = static_cast<float>(1e-4 * noise.Next());
    std::vector<Signal> outs;
    for (const std::size_t block : {std::size_t(1), std::size_t(255), std::size_t(256), std::size_t(16384),
                                    std::size_t(20001)}) {
        auto e = MakeEffect({}, IndexedClick(500));
        for (int64_t frame : beats)
            ScheduleBeat(*e, frame, 44100);
        BeatStarts starts;
        starts.Attach(*e);
        Signal s = in;
        s.Process(*e, block);
        EXPECT_EQ(starts.frames, beats) << "blocks of " << block;
        outs.push_back(s);
    }
    for (std::size_t k = 1; k < outs.size(); ++k)
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(SameBits(outs[k].channels[c], outs[0].channels[c])) << k;
}

// A bad sample is heard as silence by the analysis and handed on as it came.
TEST(EffectProcess, NonFiniteSamplesReachTheAnalysisAsZero)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    Signal clean = PulseTrain(44100, 12.0, 0.5, 0.25);
    const std::size_t bad[] = {100, 30000, 44100 * 3 + 17, 44100 * 6};
    for (std::size_t i : bad)
        clean.channels[0][i] = 0.0f;
    Signal dirty = clean;
    dirty.channels[0][bad[0]] = nan;
    dirty.channels[0][bad[1]] = inf;
    dirty.channels[0][bad[2]] = -inf;
    dirty.channels[0][bad[3]] = nan;

    BeatRecorder cleanBeats, dirtyBeats;
    auto a = MakeEffect({}, IndexedClick(2000));
    auto b = MakeEffect({}, IndexedClick(2000));
    cleanBeats.Attach(*a);
    dirtyBeats.Attach(*b);
    clean.Process(*a, 16384);
    dirty.Process(*b, 16384);

    ASSERT_GT(cleanBeats.beats.size(), 5u);
    ASSERT_EQ(dirtyBeats.beats.size(), cleanBeats.beats.size());
    for (std::size_t k = 0; k < cleanBeats.beats.size(); ++k)
        EXPECT_EQ(dirtyBeats.beats[k].time, cleanBeats.beats[k].time);
    EXPECT_TRUE(std::isnan(dirty.channels[0][bad[0]]));
    EXPECT_EQ(dirty.channels[0][bad[1]], inf);
    EXPECT_EQ(dirty.channels[0][bad[2]], -inf);
    EXPECT_TRUE(SameBits(dirty.channels[1], clean.channels[1]));
}

// Below 150 Hz there is no envelope rate: the audio passes untouched.
TEST(EffectProcess, RatesBelowOneHundredFiftyPassThrough)
{
    for (uint32_t rate : {0u, 1u, 100u, 149u}) {
        EffectOptions o;
        o.rate = rate;
        auto e = MakeEffect(o, IndexedClick(100));
        ScheduleBeat(*e, 3, 1);
        Signal s = PulseTrain(8000, 2.0, 0.5, 0.1);
        const Signal in = s;
        s.Process(*e, 4096);
        for (int c = 0; c < 2; ++c)
            EXPECT_TRUE(SameBits(s.channels[c], in.channels[c])) << rate;
        EXPECT_EQ(View(*e).Time(), 0.0);
    }
}

// The analysis runs in a mode of its own; the caller's comes back, and the
// mixing happens in it.
TEST(EffectProcess, CallersFloatingPointModeIsRestoredForTheMixing)
{
    if (UnderValgrind())
        GTEST_SKIP() << "valgrind neither keeps the MXCSR control bits nor flushes denormals";
    const unsigned original = _mm_getcsr();
    const float small = std::ldexp(1.0f, -120);  // normal
    const float tiny = std::ldexp(1.0f, -140);   // denormal
    const unsigned modes[] = {0x1f80u, 0x9fc0u, 0x7f80u, 0x1f80u & ~0x0200u};
    for (unsigned mode : modes) {
        _mm_setcsr(mode);
        std::vector<double> click = IndexedClick(2000);
        click[1] = small;
        auto e = MakeEffect({44100, 1}, click);
        ScheduleBeat(*e, 14000, 44100);
        Signal s(1, 14100);
        s.channels[0][14001] = tiny;
        s.Process(*e, 14100);
        const unsigned after = _mm_getcsr();
        _mm_setcsr(original);
        // Control bits only: the mixing may raise the caller's sticky flags.
        EXPECT_EQ(after & ~0x3fu, mode & ~0x3fu);
        const bool flush = (mode & 0x8040u) != 0;
        EXPECT_EQ(s.channels[0][14000], static_cast<float>(1 / 4096.0));
        EXPECT_EQ(s.channels[0][14001], flush ? small : small + tiny) << std::hex << mode;
    }
}

// A host's rounding mode or unmasked exceptions change neither the beats
// nor the click track.
TEST(EffectProcess, AnalysisIgnoresTheCallersMode)
{
    const unsigned original = _mm_getcsr();
    std::vector<std::vector<float>> tracks;
    std::vector<std::vector<double>> times;
    for (unsigned mode : {0x1f80u, 0x7f80u, 0x1f80u & ~0x0200u}) {
        Signal s = PulseTrain(44100, 10.0, 0.5, 0.25);
        std::fill(s.channels[1].begin(), s.channels[1].end(), 0.0f);
        auto e = MakeEffect({}, IndexedClick(2000));
        BeatRecorder beats;
        beats.Attach(*e);
        _mm_setcsr(mode);
        s.Process(*e, 16384);
        _mm_setcsr(original);
        tracks.push_back(s.channels[1]);
        times.emplace_back();
        for (const auto& b : beats.beats)
            times.back().push_back(b.time);
    }
    ASSERT_GT(times[0].size(), 3u);
    for (std::size_t k = 1; k < tracks.size(); ++k) {
        EXPECT_TRUE(SameBits(tracks[k], tracks[0])) << k;
        EXPECT_EQ(times[k], times[0]) << k;
    }
}

}  // namespace
