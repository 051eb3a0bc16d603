// The beats of a run of frames as the effect takes them frame by frame: a
// beat falling due on its frame, then the cycle due on the same frame,
// however the stream is cut into chunks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "StreamRuns.h"
#include "engine/StageWork.h"

namespace cadenz::test {
namespace {

struct Event {
    std::string what;  // "beat" or "cycle"
    int64_t frame;
    double time;
    bool operator==(const Event& o) const { return what == o.what && frame == o.frame && time == o.time; }
};

std::ostream& operator<<(std::ostream& out, const Event& e)
{
    return out << e.what << " on frame " << e.frame << " at " << e.time;
}

struct Recorder : CBeatObserver {
    std::vector<Event>* log = nullptr;
    void OnBeat(double time, double) override { log->push_back({"beat", -1, time}); }
};

// The stream time of frame f once the clock has advanced through it.
double TimeOf(double period, int64_t f)
{
    CStreamClock clock;
    clock.Reset(period);
    for (int64_t i = 0; i <= f; ++i)
        clock.Advance();
    return clock.Time();
}

// Beats on a chunk's last and first frames and on a cycle's frame, and one
// a cycle places as it runs, under many cuts of the stream.
TEST(PlaceBeats, BeatThenCycleOnTheirFramesWhateverTheChunks)
{
    constexpr int64_t kFrames = 100000;
    const std::vector<int64_t> placed = {19999, 40000, 70000};
    const std::vector<int64_t> cycles = {55000, 70000, 90000};
    // The cycle on frame 70000 places the next beat, due soon after it.
    constexpr int64_t kPlacedByCycle = 84000;

    for (const int32_t chunk : {1, 7, 4096, 10000, 20000, 30000, 70001, 100000}) {
        const std::string label = "chunks of " + std::to_string(chunk);
        Beats unused;
        auto effect = Open(EffectOptions{}, unused);
        CCadenzStages& s = effect->Stages();
        std::vector<Event> log;
        Recorder recorder;
        recorder.log = &log;
        s.m_pBeatObserver = &recorder;
        const double period = s.m_Clock.SamplePeriod();
        // Halfway into the frame's window (time, time + period).
        for (const int64_t f : placed)
            ASSERT_TRUE(s.m_Cycle.BeatList().Place(TimeOf(period, f) + period / 2, 10.0));

        std::size_t next = 0;
        const auto nextCycle = [&] { return next < cycles.size() ? cycles[next] : kNoCycle; };
        const auto combine = [&](double t) {
            log.push_back({"cycle", cycles[next], t});
            if (cycles[next] == 70000)
                s.m_Cycle.BeatList().Place(TimeOf(period, kPlacedByCycle) + period / 2, 10.0);
            ++next;
            return true;
        };
        std::vector<int32_t> beats;
        for (int64_t first = 0; first < kFrames; first += chunk) {
            const auto n = static_cast<int32_t>(std::min<int64_t>(chunk, kFrames - first));
            beats.clear();
            const std::size_t before = log.size();
            ASSERT_TRUE(PlaceBeats(s, first, n, nextCycle, combine, beats)) << label;
            // Each beat the observer heard, with its frame in the chunk.
            std::size_t b = 0;
            for (std::size_t e = before; e < log.size(); ++e)
                if (log[e].what == "beat") {
                    ASSERT_LT(b, beats.size()) << label;
                    ASSERT_GE(beats[b], 0) << label;
                    ASSERT_LT(beats[b], n) << label;
                    log[e].frame = first + beats[b++];
                }
            EXPECT_EQ(b, beats.size()) << label;
        }

        const std::vector<Event> expected = {
            {"beat", 19999, TimeOf(period, 19999) + period / 2},
            {"beat", 40000, TimeOf(period, 40000) + period / 2},
            {"cycle", 55000, TimeOf(period, 55000)},
            {"beat", 70000, TimeOf(period, 70000) + period / 2},
            {"cycle", 70000, TimeOf(period, 70000)},
            {"beat", kPlacedByCycle, TimeOf(period, kPlacedByCycle) + period / 2},
            {"cycle", 90000, TimeOf(period, 90000)},
        };
        EXPECT_EQ(log, expected) << label;
        EXPECT_EQ(s.m_Clock.Time(), TimeOf(period, kFrames - 1)) << label;
        EXPECT_EQ(s.m_Clock.LastAnalysis(), TimeOf(period, 90000)) << label;
        s.m_pBeatObserver = nullptr;
    }
}

}  // namespace
}  // namespace cadenz::test
