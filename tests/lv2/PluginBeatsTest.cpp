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
}

// The Tempo output tells the tempo of the beats clicked, to a tenth of a
// BPM, from when its 20 s window holds clicked beats only. On a pulse train
// the analysis clicks every pulse, except at 60 BPM, where it clicks every
// half beat (120 BPM): that is what it reports.
TEST_F(PluginBeats, TempoIsThatOfTheClickedBeatsToATenthOfABpm)
{
    struct TempoCase {
        double bpm;
        double clicked;
    };
    const TempoCase cases[] = {{60.0, 120.0},   {67.5, 67.5},   {70.0, 70.0},   {85.0, 85.0},
                               {100.0, 100.0}, {111.1, 111.1}, {120.0, 120.0}, {130.0, 130.0}, {150.0, 150.0},
                               {170.0, 170.0}, {180.0, 180.0}};
    // The analysis settles within 12 s; the window is 20 s long.
    const double from = 12.0 + 20.0;
    for (const TempoCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.bpm) + " BPM");
        Channels in = PulseChannels(c.bpm, from + 20.0, kRate, 1);
        Channels out = in;
        CTestHost host(CTestHost::kMono, kRate);
        host.Activate();
        std::size_t read = 0, wrong = 0;
        double worst = 0.0;
        for (std::size_t first = 0; first < in[0].size(); first += 512) {
            host.Run(in, out, first, static_cast<uint32_t>(std::min<std::size_t>(512, in[0].size() - first)));
            if (static_cast<double>(first) / kRate < from)
                continue;
            ++read;
            const double error = std::fabs(host.Get("tempo") - c.clicked);
            worst = std::max(worst, error);
            wrong += error > 0.1 ? 1 : 0;
        }
        EXPECT_GT(read, 0u);
        EXPECT_EQ(wrong, 0u) << "worst error " << worst << " BPM, last reading " << host.Get("tempo");
    }
}

TEST_F(PluginBeats, TempoIsZeroUntilTheSecondBeat)
{
    Channels in = PulseChannels(120.0, 12.0, kRate, 1);
    Channels out = in;
    CTestHost host(CTestHost::kMono, kRate);
    host.Activate();
    std::size_t notes = 0;
    for (std::size_t first = 0; first + 256 <= in[0].size(); first += 256) {
        host.Run(in, out, first, 256);
        notes = OfStatus(host.Midi(), 0x90).size();
        if (notes < 2)
            ASSERT_EQ(host.Get("tempo"), 0.0f) << "after " << notes << " beats";
        else
            ASSERT_GT(host.Get("tempo"), 0.0f);
    }
    EXPECT_GE(notes, 2u);
}

// The beat notes' channel and length are the host's to set.
TEST_F(PluginBeats, NotesTakeTheirChannelAndLength)
{
    struct NoteCase {
        float channel;
        float milliseconds;
        uint64_t frames;  // of each note, at 44 100 Hz
    };
    const NoteCase cases[] = {{1, 100, 4410}, {10, 20, 882}, {16, 1, 44}, {3, 1000, 0}};
    const Channels in = PulseChannels(120.0, 14.0, kRate, 2);
    for (const NoteCase& c : cases) {
        SCOPED_TRACE(c.channel);
        CTestHost host(CTestHost::kStereo, kRate);
        host.Set("midi_channel", c.channel);
        host.Set("note_length", c.milliseconds);
        host.Activate();
        host.Process(in, {512});
        const auto status = static_cast<uint8_t>(c.channel - 1);
        const std::vector<MidiEvent> ons = OfStatus(host.Midi(), 0x90 | status);
        const std::vector<MidiEvent> offs = OfStatus(host.Midi(), 0x80 | status);
        ASSERT_GE(ons.size(), 10u);
        EXPECT_EQ(ons.size() + offs.size(), host.Midi().size()) << "all on that channel";
        for (std::size_t i = 0; i < offs.size(); ++i) {
            // A note longer than the beat ends when the next begins.
            const uint64_t end = c.frames != 0 ? ons[i].frame + c.frames : ons[i + 1].frame;
            EXPECT_EQ(offs[i].frame, end);
        }
    }
}

// Where the output first differs from the input is where the click is
// first heard: the note comes exactly there, for a click file and for
// built-in sounds that start with up to four silent samples, with and
// without the modulation filter.
TEST_F(PluginBeats, NotesComeAtTheFramesTheClicksAreFirstHeard)
{
    const int clickLength = 300;
    WriteAudio(Path("flat.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, kRate,
               std::vector<float>(clickLength, 0.5f));
    struct ClickCase {
        int sound;  // -1: the click file
        float fm;
    };
    const ClickCase cases[] = {{-1, 0}, {-1, 1}, {10, 0}, {10, 1}, {27, 0}, {34, 1}, {2, 1}};
    const Channels in = PulseChannels(120.0, 16.0, kRate, 2);
    for (const ClickCase& c : cases) {
        SCOPED_TRACE("sound " + std::to_string(c.sound) + ", fm " + std::to_string(c.fm));
        CTestHost host(CTestHost::kStereo, kRate, {true, EWorker::Synchronous});
        host.Set("fm", c.fm);
        host.Set("volume", 100);
        if (c.sound < 0) {
            host.Set("source", 1);
            host.SendClickFile(Path("flat.wav"));
        } else {
            host.Set("sound", static_cast<float>(c.sound));
        }
        host.Activate();
        const Channels out = host.Process(in, {777});

        const std::vector<MidiEvent> ons = OfStatus(host.Midi(), 0x90);
        ASSERT_GE(ons.size(), 10u);
        std::size_t previous = 0;
        for (const MidiEvent& on : ons) {
            const std::size_t f = on.frame;
            ASSERT_LT(f, in[0].size());
            // From the last note's click to this note the output differs
            // from the input only where the last click sounds.
            std::size_t firstHeard = f;
            for (std::size_t i = previous + 1; i <= f && firstHeard == f; ++i)
                if (i + 200 > f && out[0][i] != in[0][i])
                    firstHeard = i;
            EXPECT_EQ(firstHeard, f) << "the click is heard before its note";
            EXPECT_NE(out[0][f], in[0][f]) << "at " << f;
            EXPECT_NE(out[1][f], in[1][f]) << "at " << f;
            previous = f;
        }
        if (c.sound < 0 && c.fm == 0) {
            // The flat click shows where it ends too.
            for (const MidiEvent& on : ons) {
                if (on.frame + clickLength < in[0].size()) {
                    EXPECT_NE(out[0][on.frame + clickLength - 1], in[0][on.frame + clickLength - 1]);
                    EXPECT_EQ(out[0][on.frame + clickLength], in[0][on.frame + clickLength]);
                }
            }
        }
    }
}

// A deactivation while a note sounds: its note off comes at the start of
// the next run, before anything else.
TEST_F(PluginBeats, ANoteSoundingAtDeactivationIsEnded)
{
    Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    Channels out = in;
    CTestHost host(CTestHost::kStereo, kRate);
    host.Activate();
    std::size_t first = 0;
    // Run until a note is on, then stop 16 ms later.
    for (; first + 256 <= in[0].size(); first += 256) {
        host.Run(in, out, first, 256);
        if (!host.Midi().empty() && host.Midi().back().status == 0x90 &&
            host.FramesRun() - host.Midi().back().frame >= 700)
            break;
    }
    ASSERT_FALSE(host.Midi().empty());
    ASSERT_EQ(host.Midi().back().status, 0x90) << "stopped while the note sounds";
    const uint8_t held = host.Midi().back().note;
    const uint64_t stopped = host.FramesRun();
    host.Deactivate();
    host.Set("note", 70);
    host.Activate();
    host.Run(in, out, 0, 256);
    ASSERT_GT(host.Midi().size(), 1u);
    const MidiEvent off = host.Midi().back();
    EXPECT_EQ(off.status, 0x80);
    EXPECT_EQ(off.note, held);
    EXPECT_EQ(off.frame, stopped);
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
