// Changes while the plug-in runs: a sound change swaps a preloaded click,
// a Quality change a stream the worker opened, a click file comes through
// the worker, and a file that cannot be used is told in the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ClickFiles.h"
#include "CoreStream.h"
#include "Signals.h"
#include "TestHost.h"
#include "clicks/ClickBank.h"

namespace cadenz::test {
namespace {

constexpr int kRate = 44100;
constexpr uint32_t kBlock = 4096;

std::vector<double> BuiltInSound(int index)
{
    const ClickSamples click = LoadBuiltInClick(index);
    return std::vector<double>(click.samples.get(), click.samples.get() + click.count);
}

// Runs `in` in blocks of kBlock; `between(k)` comes before block k.
template <class Between>
Channels RunBlocks(CTestHost& host, Channels in, Between between)
{
    Channels out(in.size(), std::vector<float>(in[0].size()));
    std::size_t first = 0;
    for (std::size_t k = 0; first < in[0].size(); ++k) {
        between(k);
        const auto n = static_cast<uint32_t>(std::min<std::size_t>(kBlock, in[0].size() - first));
        host.Run(in, out, first, n);
        first += n;
    }
    return out;
}

class PluginChanges : public ToolTest {
protected:
    std::string WriteClick(const std::string& name, double seconds, int rate, int channels)
    {
        WriteNoiseClick(Path(name), seconds, rate, channels);
        return Path(name);
    }
};

TEST_F(PluginChanges, ASoundChangeSwapsTheClick)
{
    const std::vector<double> before = BuiltInSound(10), after = BuiltInSound(39);
    const Channels in = PulseChannels(120.0, 20.0, kRate, 2);
    CTestHost host(CTestHost::kStereo, kRate);
    host.Set("fm", 0);
    host.Set("volume", 100);  // the sound as it is stored
    host.Set("sound", 10);
    host.Activate();
    const std::size_t change = 100;  // block
    const Channels out = RunBlocks(host, in, [&](std::size_t k) {
        if (k == change)
            host.Set("sound", 39);
    });

    std::size_t checked[2] = {};
    for (const MidiEvent& on : host.Midi()) {
        if (on.status != 0x90)
            continue;
        const bool late = on.frame >= change * kBlock;
        const std::vector<double>& click = late ? after : before;
        // The note comes with the first sound, after the click's silent lead.
        std::size_t lead = 0;
        while (click[lead] == 0.0)
            ++lead;
        const std::size_t beat = on.frame - lead;
        for (std::size_t j = 0; j < click.size() && beat + j < in[0].size(); ++j) {
            const float diff = out[0][beat + j] - in[0][beat + j];
            ASSERT_NEAR(diff, static_cast<float>(click[j]), 1e-6) << "beat at " << beat;
        }
        ++checked[late];
    }
    EXPECT_GE(checked[0], 5u);
    EXPECT_GE(checked[1], 5u);
}

// The longest gap between two beat notes from `from` on, in seconds.
double LongestGap(const std::vector<MidiEvent>& events, double from)
{
    double last = -1.0, longest = 0.0;
    for (const MidiEvent& e : events) {
        const double t = static_cast<double>(e.frame) / kRate;
        if (e.status != 0x90 || t < from)
            continue;
        if (last >= 0.0)
            longest = std::max(longest, t - last);
        last = t;
    }
    return longest;
}

// The frame of the first beat note of a stream at `quality` on `in`.
std::size_t FirstBeat(const Channels& in, float quality)
{
    CTestHost alone(CTestHost::kStereo, kRate);
    alone.Set("quality", quality);
    alone.Activate();
    alone.Process(in, {kBlock});
    for (const MidiEvent& e : alone.Midi())
        if (e.status == 0x90)
            return e.frame;
    return in[0].size();
}

struct QualityCase {
    EWorker worker;
    std::size_t newStreamBlock;  // the first block the new stream hears
};

// The new stream listens beside the running one, which keeps clicking;
// from the new one's first beat on, the output is the new stream's.
TEST_F(PluginChanges, AQualityChangeKeepsClickingUntilTheNewStreamClicks)
{
    const std::size_t change = 60;
    // Opened once Quality has kept its value for 0.25 s: three blocks.
    const std::size_t asked = change + 3;
    const QualityCase cases[] = {
        // Asked in run `asked`, made by the worker after it, answered after the next.
        {EWorker::Deferred, asked + 2},
        // Asked, made and answered within run `asked`, before its audio.
        {EWorker::Synchronous, asked},
    };
    const Channels in = PulseChannels(120.0, 20.0, kRate, 2);
    const Channels first = RunCore(in, kRate, {2.0, 0.5, 10, 1, {}});
    for (const QualityCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.worker));
        CTestHost host(CTestHost::kStereo, kRate, {true, c.worker});
        host.Activate();
        const Channels out = RunBlocks(host, in, [&](std::size_t k) {
            if (k == change)
                host.Set("quality", 1.0f);
            host.RunWorker();
        });
        const std::size_t start = c.newStreamBlock * kBlock;
        const std::size_t beat = FirstBeat(Tail(in, start), 1.0f);
        ASSERT_LT(beat, in[0].size() - start) << "the new stream clicks";
        const std::size_t handOver = start + beat;
        EXPECT_EQ(FirstDifference(out, first), handOver) << "the old stream up to the hand-over";
        EXPECT_TRUE(SameBits(Tail(out, handOver),
                             Tail(RunCore(Tail(in, start), kRate, {1.0, 0.5, 10, 1, {}}), beat)))
            << "the new stream from its first beat";
        EXPECT_LT(LongestGap(host.Midi(), 6.0), 0.6) << "a note on every beat across the change";
    }
}

// What an automation lane does: a step every block for ten seconds. The
// clicks go on throughout, and the last value's stream takes over.
TEST_F(PluginChanges, AQualitySweepNeverStopsTheClicks)
{
    const Channels in = PulseChannels(120.0, 30.0, kRate, 2);
    CTestHost host(CTestHost::kStereo, kRate);
    host.Set("quality", 1.0f);
    host.Activate();
    const std::size_t from = 100, steps = 100;
    const Channels out = RunBlocks(host, in, [&](std::size_t k) {
        if (k >= from && k <= from + steps)
            host.Set("quality", 1.0f + static_cast<float>(k - from) / 100.0f);
        host.RunWorker();
    });
    EXPECT_LT(LongestGap(host.Midi(), 6.0), 0.6);
    // The stream at 2.0 was asked for three blocks after the last step and
    // heard from two blocks later.
    const std::size_t start = (from + steps + 3 + 2) * kBlock;
    const std::size_t beat = FirstBeat(Tail(in, start), 2.0f);
    ASSERT_LT(start + beat, in[0].size());
    EXPECT_TRUE(SameBits(Tail(out, start + beat),
                         Tail(RunCore(Tail(in, start), kRate, {2.0, 0.5, 10, 1, {}}), beat)));
}

TEST_F(PluginChanges, WithoutAWorkerQualityWaitsForTheNextActivation)
{
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    CTestHost host(CTestHost::kStereo, kRate, {true, EWorker::None});
    host.Activate();
    const Channels out = RunBlocks(host, in, [&](std::size_t k) {
        if (k == 10)
            host.Set("quality", 1.0f);
    });
    EXPECT_TRUE(SameBits(out, RunCore(in, kRate, {})));
    host.Deactivate();
    host.Activate();
    EXPECT_TRUE(SameBits(host.Process(in, {kBlock}), RunCore(in, kRate, {1.0, 0.5, 10, 1, {}})));
}

struct FileCase {
    int streamRate;
    int fileRate;
    int fileChannels;
    EWorker worker;
};

// The stream plays the file as a stream opened on it does: read whole,
// mixed to one channel at the stream's rate.
TEST_F(PluginChanges, AClickFileComesThroughTheWorker)
{
    const FileCase cases[] = {
        {44100, 44100, 1, EWorker::Deferred},
        {48000, 22050, 2, EWorker::Deferred},
        {44100, 48000, 2, EWorker::Synchronous},
    };
    for (const FileCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.streamRate) + " Hz stream, " + std::to_string(c.fileRate) +
                     " Hz file");
        const std::string file = WriteClick("click.wav", 0.25, c.fileRate, c.fileChannels);
        const Channels in = PulseChannels(120.0, 12.0, c.streamRate, 2);
        CTestHost host(CTestHost::kStereo, c.streamRate, {true, c.worker});
        host.Set("source", 1);
        host.SendClickFile(file);
        host.Activate();
        const Channels out = RunBlocks(host, in, [&](std::size_t k) {
            host.RunWorker();
            if (k == 50)
                host.AskForClickFile();
        });
        EXPECT_TRUE(SameBits(out, RunCore(in, c.streamRate, {2.0, 0.5, 10, 1, file})));
        EXPECT_EQ(host.NotifiedFiles(), (std::vector<std::string>{file, file}))
            << "told when loaded and when asked";
        EXPECT_TRUE(host.LogLines().empty());
    }
}

struct BadFile {
    const char* name;
    double seconds;  // < 0: no file at all; 0: an empty one
    const char* message;
};

TEST_F(PluginChanges, AFileThatCannotBeUsedIsToldAndTheClickStays)
{
    const BadFile cases[] = {
        {"ten.wav", 10.0, "The click file lasts 10.00 s; a click must be shorter than 10 s!"},
        {"long.wav", 12.0, "The click file lasts 12.00 s; a click must be shorter than 10 s!"},
        {"empty.wav", 0.0, "File is empty!"},
        {"missing.wav", -1.0, "Could not open specified waveform file!"},
    };
    const std::string good = WriteClick("good.wav", 0.2, kRate, 1);
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    const Channels want = RunCore(in, kRate, {2.0, 0.5, 10, 1, good});
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.seconds > 0)
            WriteClick(c.name, c.seconds, kRate, 1);
        else if (c.seconds == 0)
            WriteAudio(Path(c.name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, kRate, {});
        CTestHost host(CTestHost::kStereo, kRate);
        host.Set("source", 1);
        host.SendClickFile(good);
        host.Activate();
        const Channels out = RunBlocks(host, in, [&](std::size_t k) {
            host.RunWorker();
            if (k == 20)
                host.SendClickFile(Path(c.name));
        });
        EXPECT_TRUE(SameBits(out, want));
        EXPECT_TRUE(host.Logged(std::string(c.message) + " (" + Path(c.name) + ")"))
            << ::testing::PrintToString(host.LogLines());
        EXPECT_EQ(host.NotifiedFiles(), (std::vector<std::string>{good, good}));
        EXPECT_EQ(host.NotifiedProblems(),
                  (std::vector<std::string>{"", std::string(c.message) + " (" + Path(c.name) + ")"}));
    }
}

// libsndfile opens no path of 1 024 bytes or more, and the worker's queue
// carries none over 4 096: both are told as too long, in the log at error
// level and through patch, and the click stays.
TEST_F(PluginChanges, APathTooLongIsToldAsSuch)
{
    const std::string good = WriteClick("good.wav", 0.2, kRate, 1);
    const auto pathOf = [&](std::size_t bytes) {
        std::string path = Path("");
        while (path.size() < bytes)
            path += "/" + std::string(std::min<std::size_t>(200, bytes - path.size() - 1), 'd');
        return path.substr(0, bytes);
    };
    struct LongCase {
        std::size_t bytes;
        bool named;  // the message names the path
    };
    for (const LongCase c : {LongCase{1023, true}, LongCase{1024, true}, LongCase{4096, true},
                             LongCase{5000, false}}) {
        SCOPED_TRACE(c.bytes);
        const std::string path = pathOf(c.bytes);
        ASSERT_EQ(path.size(), c.bytes);
        CTestHost host(CTestHost::kStereo, kRate);
        host.Set("source", 1);
        host.SendClickFile(good);
        host.Activate();
        const Channels in = PulseChannels(120.0, 2.0, kRate, 2);
        RunBlocks(host, in, [&](std::size_t k) {
            host.RunWorker();
            if (k == 5)
                host.SendClickFile(path);
        });
        const std::string message =
            c.bytes < 1024 ? "Could not open specified waveform file!"
                           : "The file path is too long! It has " + std::to_string(c.bytes) +
                                 " bytes; a click file's path may have 1023.";
        EXPECT_TRUE(host.Logged(message)) << ::testing::PrintToString(host.LogLines());
        ASSERT_EQ(host.NotifiedProblems().size(), 2u);
        EXPECT_EQ(host.NotifiedProblems()[1], c.named ? message + " (" + path + ")" : message);
        EXPECT_EQ(host.NotifiedFiles().back(), good) << "the click stays";
    }
}

TEST_F(PluginChanges, InFileModeWithoutAFileTheClickIsSilent)
{
    const Channels in = PulseChannels(120.0, 12.0, kRate, 2);
    CTestHost host(CTestHost::kStereo, kRate, {true, EWorker::None});
    host.Set("source", 1);
    host.SendClickFile(WriteClick("click.wav", 0.2, kRate, 1));  // no worker to load it
    host.Activate();
    EXPECT_TRUE(SameBits(host.Process(in, {kBlock}), in));
    EXPECT_FALSE(host.Midi().empty());
}

}  // namespace
}  // namespace cadenz::test
