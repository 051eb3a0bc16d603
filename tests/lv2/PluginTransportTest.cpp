// The host's transport: a jump (a locate, a loop's return) or a stop
// starts a fresh analysis, so that no beat predicted from the music before
// is clicked over the music after; a transport that rolls on, or stays
// stopped, changes nothing.
#include <gtest/gtest.h>

#include "CoreStream.h"
#include "Signals.h"
#include "TestHost.h"

namespace cadenz::test {
namespace {

constexpr int kRate = 44100;
constexpr uint32_t kBlock = 4096;
constexpr std::size_t kBreak = 100;  // the block where the transport breaks

struct Transport {
    int64_t frame;
    float speed;
};

// Blocks of kBlock with a position before each, as `at(k)` gives it.
template <class At>
Channels Play(CTestHost& host, const Channels& in, At at)
{
    Channels source = in;
    Channels out(in.size(), std::vector<float>(in[0].size()));
    for (std::size_t k = 0, first = 0; first < in[0].size(); ++k, first += kBlock) {
        const Transport t = at(k);
        host.SendPosition(t.frame, t.speed);
        host.RunWorker();
        host.Run(source, out, first, static_cast<uint32_t>(std::min<std::size_t>(kBlock, in[0].size() - first)));
    }
    return out;
}

std::size_t NotesIn(const CTestHost& host, uint64_t from, uint64_t to)
{
    std::size_t n = 0;
    for (const MidiEvent& e : host.Midi())
        n += e.status == 0x90 && e.frame >= from && e.frame < to ? 1 : 0;
    return n;
}

struct BreakCase {
    const char* name;
    EWorker worker;
    bool stop;            // a stop, else a jump back to the start
    std::size_t fresh;    // the first block the fresh analysis hears
};

TEST(PluginTransport, AJumpOrAStopStartsAFreshAnalysis)
{
    const BreakCase cases[] = {
        // Asked in the break's run, answered within it.
        {"jump, offline", EWorker::Synchronous, false, kBreak},
        {"stop, offline", EWorker::Synchronous, true, kBreak},
        // Made after the break's run, answered after the next one.
        {"jump, live", EWorker::Deferred, false, kBreak + 2},
    };
    const Channels in = PulseChannels(120.0, 20.0, kRate, 2);
    const Channels before = RunCore(in, kRate, {});
    for (const BreakCase& c : cases) {
        SCOPED_TRACE(c.name);
        CTestHost host(CTestHost::kStereo, kRate, {true, c.worker});
        host.Activate();
        const Channels out = Play(host, in, [&](std::size_t k) {
            const auto at = static_cast<int64_t>(k * kBlock);
            if (k < kBreak)
                return Transport{at, 1.0f};
            if (c.stop)  // stopped at the break, then rolling on from there
                return k < kBreak + 3 ? Transport{int64_t(kBreak * kBlock), 0.0f}
                                      : Transport{int64_t((k - 3) * kBlock), 1.0f};
            return Transport{at - int64_t(kBreak * kBlock), 1.0f};  // back to 0
        });
        const std::size_t cut = kBreak * kBlock, fresh = c.fresh * kBlock;
        EXPECT_GE(FirstDifference(out, before), cut) << "the running analysis up to the break";
        EXPECT_TRUE(SameBits(Tail(out, fresh), RunCore(Tail(in, fresh), kRate, {})))
            << "a fresh analysis from there, once only";
        // Between the break and the fresh analysis: the music, no clicks, no notes.
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_TRUE(std::equal(out[ch].begin() + cut, out[ch].begin() + fresh, in[ch].begin() + cut));
        }
        EXPECT_EQ(NotesIn(host, cut, fresh + kRate), 0u) << "nothing stale, and time to settle";
        EXPECT_GT(NotesIn(host, 0, cut), 10u);
        EXPECT_GT(NotesIn(host, fresh, in[0].size()), 5u);
    }
}

TEST(PluginTransport, ARollingTransportChangesNothing)
{
    const Channels in = PulseChannels(120.0, 14.0, kRate, 2);
    CTestHost host(CTestHost::kStereo, kRate, {true, EWorker::Synchronous});
    host.Activate();
    // Half speed: the host says where it is, and the plug-in follows.
    const Channels out = Play(host, in, [&](std::size_t k) {
        return Transport{static_cast<int64_t>(k * kBlock / 2), 0.5f};
    });
    EXPECT_TRUE(SameBits(out, RunCore(in, kRate, {})));
}

}  // namespace
}  // namespace cadenz::test
