// The offline beat chooser on signals made here: where its beats fall
// against the pulses that made them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <vector>

#include "offline/OfflineBeatTracker.h"

namespace {

// Synthesises kicks and hats at known times, runs them through OfflineBeatTracker and compares the
// beats it returns with the times that went in. Grid lays out the times, Groove or a test's own
// loop mixes the hits into a buffer, and Track feeds that buffer in blocks and takes the result
// from Finish(). Nearest and MedianInterval then measure the placing and the tempo. Looking up
// true beats among the found ones shows misses; looking up found beats among the true ones shows
// strays. Each noise generator has a fixed seed, so a run can be repeated.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// A drum hit: a falling low sine with a short noise click on its front.
void AddKick(std::vector<float>& x, double at, double gain, std::mt19937& noise)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    const auto start = static_cast<std::size_t>(std::lround(at * kRate));
    double phase = 0.0;
    // A hit lasts 11025 samples; one that starts near the buffer's end loses its tail instead of
    // writing past it.
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.25 * kRate) && start + i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        // The pitch falls from 120 Hz towards 50 Hz, so the phase is summed sample by sample; a
        // sine of frequency times t would sweep wrongly.
        phase += 2.0 * kPi * (50.0 + 70.0 * std::exp(-t / 0.03)) / kRate;
        x[start + i] += static_cast<float>(gain * (std::sin(phase) * std::exp(-t / 0.1) +
                                                   0.3 * n(noise) * std::exp(-t / 0.002)));
    }
}

// A hat: bright noise of 40 ms.
void AddHat(std::vector<float>& x, double at, double gain, std::mt19937& noise)
{
    std::normal_distribution<float> n(0.0f, 1.0f);
    const auto start = static_cast<std::size_t>(std::lround(at * kRate));
    float last = 0.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(0.04 * kRate) && start + i < x.size(); ++i) {
        const float v = n(noise);
        // Subtracting the previous noise value takes out the low end, which keeps the hat bright
        // and apart from the kick.
        x[start + i] += static_cast<float>(gain * (v - last) * std::exp(-static_cast<double>(i) / kRate / 0.012));
        last = v;
    }
}

std::vector<double> Grid(double first, double period, double end)
{
    std::vector<double> t;
    // `end` itself is excluded: Grid(0.31, 0.5, 20.0) gives 40 times, the last near 19.81.
    for (double at = first; at < end; at += period)
        t.push_back(at);
    return t;
}

std::vector<double> Track(const std::vector<float>& x, std::size_t block = 4096)
{
    OfflineBeatTracker tracker(kRate);
    // `block` must not be 0, or the loop would stand still. The last block is cut to what is left.
    for (std::size_t i = 0; i < x.size(); i += block)
        tracker.Add(x.data() + i, std::min(block, x.size() - i));
    const OfflineBeats beats = tracker.Finish();
    std::vector<double> times;
    for (const OfflineBeat& b : beats.beats)
        times.push_back(b.time);
    return times;
}

double Nearest(const std::vector<double>& times, double t)
{
    // With no beats at all the result stays at 1e9, so every "near enough" check fails instead of
    // passing on an empty list.
    double best = 1e9;
    for (double v : times)
        best = std::min(best, std::fabs(v - t));
    return best;
}

// Takes two or more ascending times. A single missed or doubled beat hardly moves the median,
// while it would shift a mean.
double MedianInterval(const std::vector<double>& t)
{
    std::vector<double> d;
    for (std::size_t i = 1; i < t.size(); ++i)
        d.push_back(t[i] - t[i - 1]);
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(d.size() / 2), d.end());
    return d[d.size() / 2];
}

// A kick on every beat and a softer hat on every eighth.
std::vector<float> Groove(const std::vector<double>& beats, double seconds, double swing = 0.5)
{
    std::mt19937 noise(7);
    std::vector<float> x(static_cast<std::size_t>(seconds * kRate), 0.0f);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        AddKick(x, beats[i], 0.8, noise);
        AddHat(x, beats[i], 0.15, noise);
        // The last beat has no successor to measure the swing against, so it gets no off-beat hat.
        if (i + 1 < beats.size())
            AddHat(x, beats[i] + swing * (beats[i + 1] - beats[i]), 0.15, noise);
    }
    return x;
}

}  // namespace

TEST(OfflineBeats, PulseTrainIsClickedFromItsFirstPulseOn)
{
    const std::vector<double> pulses = Grid(0.31, 0.5, 20.0);
    std::mt19937 noise(1);
    std::vector<float> x(static_cast<std::size_t>(20.5 * kRate), 0.0f);
    for (double t : pulses)
        AddKick(x, t, 0.8, noise);
    const std::vector<double> beats = Track(x);
    // Pulses stand 0.5 s apart, so no beat can be within 15 ms of two of them. Equal counts plus a
    // beat at each pulse therefore leave no room for extra beats.
    ASSERT_EQ(beats.size(), pulses.size());
    EXPECT_NEAR(beats.front(), pulses.front(), 0.015);
    for (double t : pulses)
        EXPECT_LT(Nearest(beats, t), 0.015) << "pulse at " << t;
}

TEST(OfflineBeats, TempoStepIsFollowedWithinTwoBeats)
{
    std::vector<double> beats = Grid(0.25, 0.5, 20.0);  // 120 BPM
    // The slow part ends at 19.75 s, so the first beat of the fast part is at 20.25 s.
    const double change = beats.back() + 0.5;
    for (double t : Grid(change, 0.4, 40.0))  // then 150 BPM
        beats.push_back(t);
    const std::vector<double> found = Track(Groove(beats, 40.5));
    std::size_t after = 0;
    for (double t : beats) {
        if (t < change)
            continue;
        // The beats at 20.25 s and 20.65 s may be missed; from 21.05 s on each must be found.
        if (after++ >= 2) {
            EXPECT_LT(Nearest(found, t), 0.035) << "true beat at " << t;
        }
    }
    // The other direction has no grace period: a stray beat fails here even around the change.
    for (double t : found)
        EXPECT_LT(Nearest(beats, t), 0.035) << "beat placed at " << t;
}

TEST(OfflineBeats, GridAt75BpmStaysAt75)
{
    const std::vector<double> beats = Grid(0.5, 0.8, 30.0);
    const std::vector<double> found = Track(Groove(beats, 30.5));
    // Beats on the hats as well would read 150 BPM, and every second beat 37.5, so this catches a
    // wrong metrical level.
    EXPECT_NEAR(60.0 / MedianInterval(found), 75.0, 1.0);
    for (double t : beats)
        EXPECT_LT(Nearest(found, t), 0.035) << "true beat at " << t;
}

TEST(OfflineBeats, SwungEighthsKeepTheBeatOnTheKick)
{
    const std::vector<double> beats = Grid(0.4, 0.6, 30.0);  // 100 BPM, hats at two thirds
    // Each hat falls 0.4 s after its kick and 0.2 s before the next, so a beat laid on a hat
    // misses the 35 ms limit by far.
    const std::vector<double> found = Track(Groove(beats, 30.5, 2.0 / 3.0));
    EXPECT_NEAR(60.0 / MedianInterval(found), 100.0, 1.0);
    for (double t : found)
        EXPECT_LT(Nearest(beats, t), 0.035) << "beat placed at " << t;
}

class OfflineWaltz : public testing::TestWithParam<double> {};

TEST_P(OfflineWaltz, IsTrackedAtTheQuarterNote)
{
    // 3/4: a kick on each bar's first beat, lighter hits on the other two,
    // hats on the eighths.
    const double bpm = GetParam();
    std::mt19937 noise(11);
    const double quarter = 60.0 / bpm;
    const std::vector<double> beats = Grid(0.3, quarter, 30.0);
    std::vector<float> x(static_cast<std::size_t>(30.5 * kRate), 0.0f);
    for (std::size_t i = 0; i < beats.size(); ++i) {
        AddKick(x, beats[i], i % 3 == 0 ? 0.9 : 0.35, noise);
        AddHat(x, beats[i], 0.15, noise);
        AddHat(x, beats[i] + quarter / 2.0, 0.1, noise);
    }
    const std::vector<double> found = Track(x);
    // At 96 BPM, following the bars would read 32 and following the eighths 192.
    EXPECT_NEAR(60.0 / MedianInterval(found), bpm, 1.5);
    for (double t : beats)
        EXPECT_LT(Nearest(found, t), 0.035) << "true beat at " << t;
}

// The cast to int matters: test names may not hold the dot that std::to_string writes for a
// double.
INSTANTIATE_TEST_SUITE_P(Tempos, OfflineWaltz, testing::Values(96.0, 132.0, 168.0),
                         [](const auto& info) { return std::to_string(static_cast<int>(info.param)) + "bpm"; });

TEST(OfflineBeats, SameBeatsForEveryBlockSize)
{
    const std::vector<float> x = Groove(Grid(0.2, 60.0 / 128.0, 15.0), 15.0);
    const std::vector<double> whole = Track(x, x.size());
    ASSERT_FALSE(whole.empty());
    // Times are compared exactly, so nothing may depend on where the input is cut. Blocks of 37
    // also leave a short last one of 14 samples.
    for (std::size_t block : {1u, 37u, 1000u, 65536u})
        EXPECT_EQ(Track(x, block), whole) << "block " << block;
}

// `says` is a piece of text that the reported problem must contain, not the whole message.
struct NoBeatCase {
    const char* name;
    double seconds;
    bool pulses;
    const char* says;
};

// GoogleTest finds this by name and prints the case's name instead of the struct's raw bytes.
void PrintTo(const NoBeatCase& c, std::ostream* os) { *os << c.name; }

class OfflineNoBeats : public testing::TestWithParam<NoBeatCase> {};

TEST_P(OfflineNoBeats, SaysWhy)
{
    const NoBeatCase& c = GetParam();
    std::vector<float> x(static_cast<std::size_t>(c.seconds * kRate), 0.0f);
    std::mt19937 noise(3);
    // The 0.9 s case gets kicks at 0.05 s and 0.55 s, so it is refused for its length and not for
    // being silent.
    if (c.pulses)
        for (double t : Grid(0.05, 0.5, c.seconds))
            AddKick(x, t, 0.8, noise);
    OfflineBeatTracker tracker(kRate);
    tracker.Add(x.data(), x.size());
    const OfflineBeats beats = tracker.Finish();
    EXPECT_TRUE(beats.beats.empty());
    EXPECT_NE(beats.problem.find(c.says), std::string::npos) << beats.problem;
}

INSTANTIATE_TEST_SUITE_P(Cases, OfflineNoBeats,
                         testing::Values(NoBeatCase{"silence", 10.0, false, "silent"},
                                         NoBeatCase{"empty", 0.0, false, "silent"},
                                         NoBeatCase{"shorterThanAPeriod", 0.9, true, "too short"}),
                         [](const auto& info) { return std::string(info.param.name); });
