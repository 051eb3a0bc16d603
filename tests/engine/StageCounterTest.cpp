// The stage counter wakes each waiter once its own target is reached, never
// loses a wake-up among waiters for other targets, and ends every wait on
// abort.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/StageCounter.h"
#include "support/WaitUntil.h"

using cadenz::test::WaitUntil;

namespace {

// The vectors of these are built at full size and never grow: the atomics make a Waiter impossible
// to copy or move. target is a plain integer, set before the threads start and only read
// afterwards.
struct Waiter {
    int64_t target;
    std::atomic<int> result{-1};  // -1 waiting, 0 aborted, 1 reached
    std::atomic<int64_t> seen{-1};
};

void StartWaiters(CStageCounter& counter, std::vector<Waiter>& waiters, std::vector<std::thread>& threads)
{
    // Each thread keeps a reference to its own element and to the counter, so both must outlive
    // the join.
    for (Waiter& w : waiters)
        threads.emplace_back([&counter, &w] {
            const bool reached = counter.WaitFor(w.target);
            // Stored ahead of result, so whoever sees a result of 0 or 1 can also read the count
            // that went with it.
            w.seen.store(counter.Get());
            w.result.store(reached ? 1 : 0);
        });
}

}  // namespace

TEST(StageCounter, EachWaiterWakesOnceItsTargetIsReached)
{
    CStageCounter counter;
    std::vector<Waiter> waiters(6);
    // Out of order and with 5 twice, so one step to 5 has to release two waiters, while a step
    // such as 4 releases nobody new.
    const int64_t targets[] = {2, 5, 5, 9, 3, 12};
    for (std::size_t i = 0; i < waiters.size(); ++i)
        waiters[i].target = targets[i];
    std::vector<std::thread> threads;
    StartWaiters(counter, waiters, threads);
    // Raised one step at a time, the way a stage raises it chunk by chunk.
    for (int64_t v = 1; v <= 12; ++v) {
        counter.Set(v);
        for (const Waiter& w : waiters) {
            if (w.target <= v) {
                EXPECT_TRUE(WaitUntil([&] { return w.result.load() >= 0; })) << "target " << w.target;
            }
        }
    }
    for (std::thread& t : threads)
        t.join();
    for (const Waiter& w : waiters) {
        EXPECT_EQ(w.result.load(), 1);
        // A waiter let go too early would have recorded a count below its target.
        EXPECT_GE(w.seen.load(), w.target);
    }
}

TEST(StageCounter, AJumpPastSeveralTargetsWakesAllOfThem)
{
    // The count starts at 4, so the first waiter is through before any Set.
    CStageCounter counter(4);
    std::vector<Waiter> waiters(4);
    const int64_t targets[] = {4, 6, 7, 100};
    for (std::size_t i = 0; i < waiters.size(); ++i)
        waiters[i].target = targets[i];
    std::vector<std::thread> threads;
    StartWaiters(counter, waiters, threads);
    EXPECT_TRUE(WaitUntil([&] { return waiters[0].result.load() == 1; }));
    counter.Set(50);
    for (int i = 1; i < 3; ++i)
        EXPECT_TRUE(WaitUntil([&] { return waiters[i].result.load() == 1; })) << "target " << targets[i];
    // Target 100 lies beyond the jump to 50, so only the abort ends that wait and lets the join
    // return. The count stays at 50.
    counter.Abort();
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(waiters[3].result.load(), 0);
    EXPECT_EQ(waiters[3].seen.load(), 50);
}

TEST(StageCounter, AbortEndsEveryWait)
{
    CStageCounter counter;
    std::vector<Waiter> waiters(3);
    for (std::size_t i = 0; i < waiters.size(); ++i)
        waiters[i].target = static_cast<int64_t>(i) + 1;
    std::vector<std::thread> threads;
    StartWaiters(counter, waiters, threads);
    // Some threads may not have entered WaitFor yet. Whether the abort comes before or during the
    // wait, the result must be 0.
    counter.Abort();
    for (std::thread& t : threads)
        t.join();
    for (const Waiter& w : waiters)
        EXPECT_EQ(w.result.load(), 0);
    EXPECT_FALSE(counter.WaitFor(1));
}
