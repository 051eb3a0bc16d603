#include <gtest/gtest.h>

#include <vector>

#include "dsp/ClickVoice.h"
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
