// run() and the worker's answers, the plug-in's audio-thread half, make no
// allocation, release, lock or file opening from the first run after
// instantiation on, while the host changes every control, the sound, the
// Quality and the click file between runs and the worker does its part.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

#include "CallCounter.h"
#include "ClickFiles.h"
#include "Signals.h"
#include "TestHost.h"

namespace cadenz::test {
namespace {

class PluginRealtime : public ToolTest {};

TEST_F(PluginRealtime, TheCounterSeesWhatItCounts)
{
    static int* volatile kept;  // so that the pair is not optimised away
    StartCounting();
    kept = new int(1);
    delete kept;
    std::mutex mutex;
    mutex.lock();
    mutex.unlock();
    FILE* file = std::fopen("/dev/null", "r");
    StopCounting();
    if (file != nullptr)
        std::fclose(file);
    const CallCounts counts = Counted();
    EXPECT_GT(counts.allocations, 0);
    EXPECT_GT(counts.frees, 0);
    if (CountsEverything()) {
        EXPECT_GT(counts.locks, 0);
        EXPECT_GT(counts.opens, 0);
    }
}

TEST_F(PluginRealtime, RunTouchesNoHeapLockOrFile)
{
    WriteNoiseClick(Path("click.wav"), 0.2, 44100, 1);
    WriteNoiseClick(Path("other.wav"), 0.3, 22050, 2);
    const CallCounts before = Counted();

    CTestHost host(CTestHost::kStereo, 44100, {true, EWorker::Deferred});
    // A state to restore between runs: run() takes its file.
    host.SendClickFile(Path("click.wav"));
    Channels warm = PulseChannels(120.0, 0.1, 44100, 2);
    host.Process(warm, {4410});
    host.RunWorker();
    host.Process(warm, {4410});
    LilvState* state = host.SaveState(Path("session"));
    ASSERT_NE(state, nullptr);
    host.SetWindow({StartCounting, StopCounting});
    host.Activate();
    Channels in = PulseChannels(120.0, 60.0, 44100, 2);
    Channels out = in;
    // Short and long blocks, the longest a million frames.
    const uint32_t sizes[] = {1, 64, 480, 4096, 17, 8192, 20001, 65536, 333};
    const std::size_t last = in[0].size() - 1000000;
    std::size_t first = 0, k = 0;
    for (; first < last; ++k) {
        switch (k % 40) {
        case 3: host.Set("fm", 0); break;
        case 5: host.Set("sound", static_cast<float>((k * 7) % 50)); break;
        case 8: host.Set("volume", 35.5f); break;
        case 10: host.SendClickFile(Path(k % 80 < 40 ? "click.wav" : "other.wav")); break;
        case 12: host.Set("source", 1); break;
        case 15: host.Set("quality", k % 80 < 40 ? 1.0f : 1.73f); break;
        case 6: host.Set("nudge", -20); break;
        case 18: host.Set("note", 30); host.Set("velocity", 127); break;
        case 19: host.Set("midi_channel", 5); host.Set("note_length", 400); break;
        case 20: host.AskForClickFile(); break;
        case 22: host.Set("fm", 1); break;
        case 25: host.SendClickFile(Path("missing.wav")); break;
        case 26: host.Set("nudge", 15); host.Set("music", 0); break;
        case 28: host.Set("source", 0); break;
        case 30: host.Set("volume", 200.0f); break;
        case 33: host.Set("quality", 2.0f); break;
        case 36: host.RestoreState(state); break;
        case 38: host.Set("nudge", 0); host.Set("music", 100); break;
        }
        const auto n = static_cast<uint32_t>(std::min<std::size_t>(sizes[k % 9], last - first));
        host.Run(in, out, first, n);
        host.RunWorker();
        first += n;
    }
    host.Run(in, out, first, 1000000);
    lilv_state_free(state);

    const CallCounts counts = Counted();
    EXPECT_EQ(counts.allocations - before.allocations, 0);
    EXPECT_EQ(counts.frees - before.frees, 0);
    EXPECT_EQ(counts.locks - before.locks, 0);
    EXPECT_EQ(counts.opens - before.opens, 0);
    // It all happened: beats, streams swapped, files loaded and refused.
    EXPECT_GT(host.Midi().size(), 100u);
    EXPECT_GT(host.Answers(), 10u) << "worker answers";
    EXPECT_GE(host.NotifiedFiles().size(), 4u);
    EXPECT_TRUE(host.Logged("Could not open specified waveform file!"));
    EXPECT_GT(k, 100u);
}

}  // namespace
}  // namespace cadenz::test
