#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dsp/ClickModulation.h"
#include "dsp/ClickVoice.h"
#include "dsp/EffectBWBandPass.h"
#include "dsp/EffectHarness.h"
#include "dsp/FloatControl.h"

namespace {

using namespace cadenz::test;

// The voice driven by hand, a beat at each of `beats` and runs of at most
// `longestRun` frames between: the click track of `frames` frames.
std::vector<float> ByHand(const std::vector<double>& click, const std::vector<int32_t>& beats,
                          int32_t frames, double volume, bool modulation, int32_t longestRun)
{
    CClickVoice voice;
    voice.Init();
    std::vector<double> samples = click;
    voice.LendClick(samples.data(), static_cast<int32_t>(samples.size()));
    std::vector<float> track(static_cast<std::size_t>(frames));
    CFloatControl control;
    int32_t at = 0;
    std::size_t next = 0;
    while (at < frames) {
        const int32_t to = next < beats.size() ? beats[next] : frames;
        int32_t run = std::min(longestRun, to - at);
        if (run == 0) {
            voice.StartBeat();
            ++next;
            continue;
        }
        voice.Render(track.data() + at, run, volume, modulation);
        at += run;
    }
    return track;
}

// The effect lays on silence exactly the track that the voice renders by
// hand, beat for beat, with and without modulation, however the runs fall:
// the effect's schedule adds nothing to the voice.
TEST(ClickVoice, RendersTheSameDrivenByTheEffectOrByHand)
{
    struct Case {
        double volume;
        int32_t modulation;
        int32_t longestRun;
    } cases[] = {{1.0, 0, 20000}, {0.5, 1, 20000}, {0.5, 1, 1}, {2.0, 1, 333}};
    // 0.36 s apart, within the click's 0.45 s: a beat cuts the one sounding.
    const std::vector<int32_t> beats = {14000, 30000, 47000, 61000};
    const int32_t frames = 90000;
    const std::vector<double> click = IndexedClick(20000);
    for (const Case& c : cases) {
        EffectOptions o;
        o.channels = 1;
        o.volume = c.volume;
        o.modulation = c.modulation;
        auto e = MakeEffect(o, click);
        for (int32_t b : beats)
            ScheduleBeat(*e, b, o.rate);
        Signal s(1, static_cast<std::size_t>(frames));
        s.Process(*e, 16384);

        const std::vector<float> want = ByHand(click, beats, frames, c.volume, c.modulation != 0, c.longestRun);
        ASSERT_EQ(CCadenzEffectView(*e).ModStep(), static_cast<int32_t>(beats.size())) << "every beat fell due";
        for (int32_t i = 0; i < frames; ++i)
            ASSERT_EQ(s.channels[0][i], want[i]) << "frame " << i << ", volume " << c.volume
                                                 << ", modulation " << c.modulation;
    }
}

// The modulated track as the filter gives it frame by frame, every frame
// filtered: the sweep's step and a fresh filter at each beat.
std::vector<float> FilteredEveryFrame(const std::vector<double>& click, const std::vector<int32_t>& beats,
                                      int32_t frames, double volume)
{
    std::vector<float> track(static_cast<std::size_t>(frames));
    CEffectBWBandPass filter;
    int32_t step = 0, direction = 1, remaining = 0;
    std::size_t next = 0;
    CFloatControl control;
    for (int32_t i = 0; i < frames; ++i) {
        if (next < beats.size() && beats[next] == i) {
            ++next;
            NextModulationStep(step, direction);
            ModulationRow(step, filter.m_nBandwidth, filter.m_nCenterFreq);
            CadenzStreamInfo info{};
            info.nChannels = 1;
            info.nSamplesPerSec = 44100;
            filter.Init(info);
            remaining = static_cast<int32_t>(click.size());
        }
        float x = 0.0f;
        if (remaining != 0)
            x = static_cast<float>(click[click.size() - static_cast<std::size_t>(remaining--)] * volume);
        float* frame = &x;
        filter.Filter(&frame, 1, 1);
        track[static_cast<std::size_t>(i)] = static_cast<float>(x * 2.0);
    }
    return track;
}

// Between clicks the filter's decay is left off once it rounds to zero in
// every float: the track is what filtering every frame gives, bit for bit
// but for the sign of a zero, at every step of the sweep (its narrowest
// band rings the longest), however the runs fall; and none of the decay
// that a float still holds is cut.
TEST(ClickVoice, TheTrackIsEveryFrameFilteredThoughTheSilentDecayIsNot)
{
    // A short click, then a second or more of decay before each next beat.
    const std::vector<double> click = IndexedClick(3000);
    std::vector<int32_t> beats;
    for (int32_t b = 1000; b < 1000 + 13 * 50000; b += 50000 + (b % 7) * 1000)
        beats.push_back(b);
    const int32_t frames = beats.back() + 60000;
    const std::vector<float> want = FilteredEveryFrame(click, beats, frames, 0.7);
    int64_t tiny = 0;  // decay a float holds below a millionth of full scale
    for (const float x : want)
        tiny += x != 0.0f && std::fabs(x) < 1e-6f ? 1 : 0;
    ASSERT_GT(tiny, 1000) << "the decay reaches the smallest floats";
    for (const int32_t longestRun : {1, 255, 333, 20000}) {
        const std::vector<float> got = ByHand(click, beats, frames, 0.7, true, longestRun);
        for (int32_t i = 0; i < frames; ++i)
            ASSERT_TRUE(got[i] == want[i] && (got[i] == 0.0f || std::signbit(got[i]) == std::signbit(want[i])))
                << "frame " << i << ": " << got[i] << " against " << want[i] << ", runs of " << longestRun;
    }
}

// A lent click stops the one still sounding; the next beat plays the new one.
TEST(ClickVoice, ALentClickStopsTheSoundingOne)
{
    CClickVoice voice;
    voice.Init();
    const std::vector<double> first(100, 0.25), second(50, 0.5);
    voice.LendClick(first.data(), 100);
    std::vector<float> track(300);
    voice.StartBeat();
    voice.Render(track.data(), 10, 1.0, false);
    voice.LendClick(second.data(), 50);
    voice.Render(track.data() + 10, 10, 1.0, false);
    voice.StartBeat();
    voice.Render(track.data() + 20, 60, 1.0, false);
    for (int i = 0; i < 80; ++i)
        EXPECT_EQ(track[i], i < 10 ? 0.25f : (i < 20 || i >= 70 ? 0.0f : 0.5f)) << i;
}

}  // namespace
