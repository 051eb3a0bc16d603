#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "EffectHarness.h"
#include "support/GoldenOutput.h"

namespace {

using namespace cadenz::test;

struct Tempo {
    double bpm;
    double quality;
};

class PulseTrainBeats : public ::testing::TestWithParam<Tempo> {};

// Once the resonators have built up, the clicks sit on the pulses; the
// first ones come late, and two never come within 0.3 s.
TEST_P(PulseTrainBeats, ClicksLandOnThePulses)
{
    const Tempo tempo = GetParam();
    const double period = 60.0 / tempo.bpm;
    const double seconds = 40.0;
    std::vector<double> pulses;
    Signal s = PulseTrain(44100, seconds, period, 0.25, &pulses);
    std::fill(s.channels[1].begin(), s.channels[1].end(), 0.0f);  // the click alone
    EffectOptions o;
    o.quality = tempo.quality;
    auto e = MakeEffect(o, IndexedClick(2000));
    BeatRecorder beats;
    beats.Attach(*e);
    s.Process(*e, 16384);

    ASSERT_GT(beats.beats.size(), 10u);
    // A built-up resonator and several confirmations come first.
    EXPECT_GT(beats.beats[0].time, 0.25 + 1.5 * period);

    const double settled = 10.0;
    std::vector<double> starts;  // frames where a click starts in the output
    const std::vector<float>& click = s.channels[1];
    const float first = static_cast<float>(1 / 4096.0);
    for (std::size_t i = 0; i < click.size(); ++i)
        if (click[i] == first)
            starts.push_back(static_cast<double>(i + 1) / 44100);
    ASSERT_EQ(starts.size(), beats.beats.size());

    double worst = 0;
    int late = 0;
    std::size_t counted = 0;
    for (std::size_t k = 0; k < beats.beats.size(); ++k) {
        const double b = beats.beats[k].time;
        // The click starts on the frame whose sample period holds the beat.
        EXPECT_NEAR(starts[k], b, 2.0 / 44100);
        if (k > 0) {
            EXPECT_GT(b - beats.beats[k - 1].time, 0.3);
        }
        if (b < settled)
            continue;
        double nearest = 1e9;
        for (double p : pulses)
            nearest = std::min(nearest, std::fabs(b - p));
        worst = std::max(worst, nearest);
        late += nearest > 0.03;
        ++counted;
        EXPECT_NEAR(beats.beats[k].period, period, 0.05) << b;
    }
    EXPECT_LE(worst, 0.03) << tempo.bpm << " BPM";
    EXPECT_EQ(late, 0);
    // Nearly every pulse after the build-up gets its click.
    const double expected = (seconds - settled) / period;
    EXPECT_GT(static_cast<double>(counted), 0.9 * expected) << counted;
    RecordProperty("worst_offset_us", static_cast<int>(worst * 1e6));
    std::printf("%g BPM at quality %g: %zu beats, first at %.4f s, worst offset %.1f ms\n",
                tempo.bpm, tempo.quality, beats.beats.size(), beats.beats[0].time, worst * 1000);
}

INSTANTIATE_TEST_SUITE_P(Tempi, PulseTrainBeats,
                         ::testing::Values(Tempo{120, 1.0}, Tempo{120, 2.0}, Tempo{150, 1.5}),
                         [](const ::testing::TestParamInfo<Tempo>& info) {
                             return std::to_string(static_cast<int>(info.param.bpm)) + "bpm_q" +
                                    std::to_string(static_cast<int>(info.param.quality * 10));
                         });

// One fixed input through the whole effect, with modulation, at a quality
// whose candidate count is not a round number: every build must give these
// exact output bits. A deliberate change of them comes with a new fixture.
TEST(EffectDeterminism, FixedInputGivesFixedOutputBits)
{
    Signal s = PulseTrain(44100, 16.0, 0.47, 0.31);
    Noise noise(777);
    for (std::size_t i = 0; i < s.Frames(); ++i)
        s.channels[1][i] = static_cast<float>(s.channels[1][i] * 0.7 + 0.05 * noise.Next());
    EffectOptions o;
    o.quality = 1.37;
    o.modulation = 1;
    o.volume = 0.8;
    std::vector<double> click(3000);
    for (int i = 0; i < 3000; ++i)
        click[i] = cadenz::dmath::Sin(i * 0.05) * cadenz::dmath::Exp(-i / 600.0);
    auto e = MakeEffect(o, click);
    BeatStarts beats;
    beats.Attach(*e);
    s.Process(*e, 16384);
    EXPECT_GT(beats.frames.size(), 10u);
    EXPECT_EQ(CompareWithGolden("fixed-input", Fingerprint(s.channels, beats.frames)), "");
}

}  // namespace
