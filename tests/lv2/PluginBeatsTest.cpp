// What the plug-in makes of the beats: MIDI notes at the frames where the
// clicks start, on the grid of a pulse train, the tempo and the beat flash.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "Signals.h"
#include "TestHost.h"

namespace cadenz::test {
namespace {

constexpr int kRate = 44100;
constexpr uint32_t kHold = 4410;  // 100 ms of flash and of each note
constexpr double kFirstBeat = 0.5;

std::vector<MidiEvent> OfStatus(const std::vector<MidiEvent>& events, uint8_t status)
{
    std::vector<MidiEvent> out;
    std::copy_if(events.begin(), events.end(), std::back_inserter(out),
                 [&](const MidiEvent& e) { return e.status == status; });
    return out;
}

class PluginBeats : public ToolTest {};

TEST_F(PluginBeats, NotesFallOnTheGridWithTheirNumberAndVelocity)
{
    const double bpm = 120.0, seconds = 20.0;
    const Channels in = PulseChannels(bpm, seconds, kRate, 2);
    CTestHost host(CTestHost::kStereo, kRate);
    host.Set("note", 40);
    host.Set("velocity", 90);
    host.Activate();
    host.Process(in, {512, 1000});

    const std::vector<MidiEvent> ons = OfStatus(host.Midi(), 0x90);
    const std::vector<MidiEvent> offs = OfStatus(host.Midi(), 0x80);
    ASSERT_EQ(ons.size(), offs.size());
    const double period = 60.0 / bpm;
    std::size_t settled = 0;
    for (std::size_t i = 0; i < ons.size(); ++i) {
        EXPECT_EQ(ons[i].note, 40);
        EXPECT_EQ(ons[i].velocity, 90);
        EXPECT_EQ(offs[i].note, 40);
        EXPECT_EQ(offs[i].frame, ons[i].frame + kHold) << "each note lasts 100 ms";
        const double t = static_cast<double>(ons[i].frame) / kRate;
        if (t < 6.0)
            continue;
        ++settled;
        const double k = std::round((t - kFirstBeat) / period);
        EXPECT_NEAR(t, kFirstBeat + k * period, 0.070) << "note at " << t;
    }
    EXPECT_GE(settled, static_cast<std::size_t>((seconds - 6.0) / period * 0.8));
    EXPECT_NEAR(host.Get("tempo"), bpm, 3.0);
}

// A click file whose every sample is 0.5 shows exactly where each click
// starts and ends in the output.
TEST_F(PluginBeats, NotesComeAtTheFramesTheClicksStart)
{
    const int clickLength = 300;
    WriteAudio(Path("flat.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kRate,
               std::vector<float>(clickLength, 0.5f));
    const Channels in = PulseChannels(120.0, 16.0, kRate, 2);
    CTestHost host(CTestHost::kStereo, kRate, {true, EWorker::Synchronous});
    host.Set("source", 1);
    host.Set("fm", 0);
    host.SendClickFile(Path("flat.wav"));
    host.Activate();
    const Channels out = host.Process(in, {777});

    const std::vector<MidiEvent> ons = OfStatus(host.Midi(), 0x90);
    ASSERT_GE(ons.size(), 10u);
    for (const MidiEvent& on : ons) {
        const std::size_t f = on.frame;
        ASSERT_LT(f + clickLength, in[0].size());
        for (std::size_t c = 0; c < 2; ++c) {
            EXPECT_EQ(out[c][f - 1], in[c][f - 1]) << "at " << f;
            EXPECT_NE(out[c][f], in[c][f]) << "at " << f;
            EXPECT_NE(out[c][f + clickLength - 1], in[c][f + clickLength - 1]) << "at " << f;
            EXPECT_EQ(out[c][f + clickLength], in[c][f + clickLength]) << "at " << f;
        }
    }
}

// Flash on in a run that holds a beat, and until 100 ms have passed since it.
TEST_F(PluginBeats, BeatFlashesForATenthOfASecond)
{
    Channels in = PulseChannels(120.0, 14.0, kRate, 2);
    Channels out = in;
    CTestHost host(CTestHost::kStereo, kRate);
    host.Activate();
    struct RunEnd {
        uint64_t end;
        float flash;
    };
    std::vector<RunEnd> runs;
    const uint32_t sizes[] = {256, 1024, 64, 8000};  // one longer than the hold
    std::size_t first = 0;
    for (std::size_t k = 0; first < in[0].size(); ++k) {
        const auto n = static_cast<uint32_t>(std::min<std::size_t>(sizes[k % 4], in[0].size() - first));
        host.Run(in, out, first, n);
        first += n;
        runs.push_back({first, host.Get("beat")});
    }
    const std::vector<MidiEvent> ons = OfStatus(host.Midi(), 0x90);
    ASSERT_GE(ons.size(), 10u);
    uint64_t start = 0;
    std::size_t lit = 0;
    for (const RunEnd& run : runs) {
        // The last note before this run's end.
        const auto after = std::upper_bound(ons.begin(), ons.end(), run.end - 1,
                                            [](uint64_t f, const MidiEvent& e) { return f < e.frame; });
        bool expected = false;
        if (after != ons.begin()) {
            const uint64_t last = std::prev(after)->frame;
            expected = last >= start || run.end - last < kHold;
        }
        EXPECT_EQ(run.flash, expected ? 1.0f : 0.0f) << "run ending at " << run.end;
        lit += expected ? 1 : 0;
        start = run.end;
    }
    EXPECT_GT(lit, ons.size());
}

}  // namespace
}  // namespace cadenz::test
