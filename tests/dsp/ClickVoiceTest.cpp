#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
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

// Quiet says the next runs up to a beat are silence, which the tool's
// stages then neither render nor mix: never while a click or the filter's
// decay still sounds, and soon after each click once it has died away.
TEST(ClickVoice, QuietOnlyWhereTheTrackIsSilenceUntilTheNextBeat)
{
    const std::vector<double> click = IndexedClick(3000);
    for (const bool modulation : {false, true}) {
        SCOPED_TRACE(modulation ? "with modulation" : "without");
        CClickVoice voice;
        voice.Init();
        voice.LendClick(click.data(), static_cast<int32_t>(click.size()));
        // Before any beat the filter's decay has not been looked at yet.
        EXPECT_EQ(voice.Quiet(modulation), !modulation) << "before any beat";
        std::vector<float> run(333);
        int quietRuns = 0;
        for (int beat = 0; beat < 6; ++beat) {
            voice.StartBeat();
            EXPECT_FALSE(voice.Quiet(modulation)) << "a click starts";
            // Two seconds to the next beat, in runs.
            for (int r = 0; r < 88200 / 333; ++r) {
                const bool quiet = voice.Quiet(modulation);
                voice.Render(run.data(), static_cast<int32_t>(run.size()), 0.7, modulation);
                const bool silent = std::all_of(run.begin(), run.end(), [](float x) { return x == 0.0f; });
                if (quiet) {
                    ASSERT_TRUE(silent) << "beat " << beat << ", run " << r;
                }
                quietRuns += quiet ? 1 : 0;
            }
            EXPECT_TRUE(voice.Quiet(modulation)) << "the click and its decay have died away";
        }
        EXPECT_GT(quietRuns, 6 * 200);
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

// Rendered in runs of any length (0 and 1 frame among them, runs that end
// just where the click does or one frame either side), the track is the
// rule's frame by frame: each click sample at the volume from its beat on,
// 0 once it has ended or a beat cuts it.
TEST(ClickVoice, RunsOfAnyLengthGiveTheTrackFrameByFrame)
{
    const int32_t length = 37;
    std::vector<double> click(length);
    for (int32_t i = 0; i < length; ++i)
        click[i] = 0.01 * (i + 1) * (i % 2 == 0 ? 1 : -1);
    const double volume = 0.7;
    const std::vector<int32_t> beats = {0, 36, 100, 137, 138, 180, 216, 254};
    const std::vector<int32_t> runs = {0, 1, 36, 1, 37, 26, 36, 1, 1, 0, 42, 36, 38, 1, 7};
    CClickVoice voice;
    voice.Init();
    voice.LendClick(click.data(), length);
    std::vector<float> track;
    std::size_t nextBeat = 0, nextRun = 0;
    const int32_t frames = 300;
    while (static_cast<int32_t>(track.size()) < frames) {
        const auto at = static_cast<int32_t>(track.size());
        if (nextBeat < beats.size() && beats[nextBeat] == at) {
            voice.StartBeat();
            ++nextBeat;
        }
        int32_t run = runs[nextRun++ % runs.size()];
        run = std::min(run, frames - at);
        if (nextBeat < beats.size())
            run = std::min(run, beats[nextBeat] - at);
        std::vector<float> piece(static_cast<std::size_t>(run) + 1, 99.0f);
        voice.Render(piece.data(), run, volume, false);
        ASSERT_EQ(piece[static_cast<std::size_t>(run)], 99.0f) << "nothing past the run";
        track.insert(track.end(), piece.begin(), piece.begin() + run);
    }
    int32_t beat = -1;
    for (int32_t i = 0; i < frames; ++i) {
        if (std::find(beats.begin(), beats.end(), i) != beats.end())
            beat = i;
        const int32_t pos = i - beat;
        const float want = beat >= 0 && pos < length ? static_cast<float>(click[pos] * volume) : 0.0f;
        ASSERT_EQ(std::memcmp(&track[i], &want, sizeof want), 0) << "frame " << i;
    }
}

// Mixing a track into audio, interleaved or planar from a first frame, adds
// each nonzero track sample to every channel of its frame and leaves every
// other sample's bits as they were (-0 among them), for any frame count,
// clicks on either edge of the frames looked at together, a NaN in the
// track and infinities in the audio.
TEST(ClickVoice, MixAddsOnlyNonzeroFrames)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (const int channels : {1, 2, 3}) {
        for (const int32_t n : {0, 1, 3, 7, 8, 9, 16, 17, 45}) {
            std::vector<float> track(static_cast<std::size_t>(n), 0.0f);
            for (int32_t i = 0; i < n; ++i)
                // Some groups of eight clicked on their last or first frame, every
                // third one silent.
                if ((i % 8 == 7 && i / 8 % 3 == 0) || (i % 8 == 0 && i / 8 % 3 == 1) || i == n - 1)
                    track[i] = 0.125f * static_cast<float>(i + 1);
            if (n > 20) {
                track[20] = -0.0f;  // a zero either way adds nothing
                track[25] = std::numeric_limits<float>::quiet_NaN();
            }
            std::vector<float> audio(static_cast<std::size_t>(n) * channels + 1);
            for (std::size_t j = 0; j < audio.size(); ++j)
                audio[j] = j % 5 == 0 ? -0.0f : (j % 13 == 0 ? -inf : 0.5f + static_cast<float>(j));
            std::vector<float> want = audio;
            for (int32_t i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c)
                    if (track[i] != 0.0f)
                        want[static_cast<std::size_t>(i) * channels + c] += track[i];
            std::vector<float> mixed = audio;
            CClickVoice::MixInterleaved(track.data(), mixed.data(), channels, n);
            ASSERT_EQ(std::memcmp(mixed.data(), want.data(), mixed.size() * sizeof(float)), 0)
                << channels << " channels, " << n << " frames, interleaved";

            // The same frames planar, after 3 frames the mix leaves alone.
            const int32_t first = 3;
            std::vector<std::vector<float>> planar(channels, std::vector<float>(first + n + 1, 7.0f));
            CBufferDescriptor d;
            for (int c = 0; c < channels; ++c) {
                for (int32_t i = 0; i < n; ++i)
                    planar[c][first + i] = audio[static_cast<std::size_t>(i) * channels + c];
                d.m_Channels.PushBack(planar[c].data());
            }
            d.m_nFrames = first + n + 1;
            CClickVoice::MixPlanar(track.data(), d, first, n);
            for (int c = 0; c < channels; ++c) {
                std::vector<float> expected(first + n + 1, 7.0f);
                for (int32_t i = 0; i < n; ++i)
                    expected[first + i] = want[static_cast<std::size_t>(i) * channels + c];
                ASSERT_EQ(std::memcmp(planar[c].data(), expected.data(), expected.size() * sizeof(float)), 0)
                    << channels << " channels, " << n << " frames, planar channel " << c;
            }
        }
    }
}

}  // namespace
