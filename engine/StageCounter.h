// How far one stage of a pipeline has got: a count that one thread raises
// and others wait on. Every wait ends when the run is aborted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <limits>
#include <mutex>

class CStageCounter {
public:
    explicit CStageCounter(int64_t start = 0) : m_nValue(start) {}
    CStageCounter(const CStageCounter&) = delete;
    CStageCounter& operator=(const CStageCounter&) = delete;

    int64_t Get() const { return m_nValue.load(); }
    // A new count, never below the last; wakes the threads waiting on it
    // only once the count reaches what one of them waits for.
    void Set(int64_t value);
    // Until the count reaches `value`: true, or false once aborted.
    bool WaitFor(int64_t value);
    void Abort();

private:
    static constexpr int64_t kNone = std::numeric_limits<int64_t>::max();
    // Recomputes m_nWanted from the waiters' targets (under the mutex).
    void UpdateWanted();

    // Sequentially consistent throughout: a setter that sees no target at
    // or below its value knows that the waiter behind it sees its value.
    std::atomic<int64_t> m_nValue;
    // The lowest count a waiter waits for, kNone with no waiter: a Set
    // below it wakes no one (a stage raised chunk by chunk, its waiter a
    // ring's length ahead, need not be woken on every step).
    std::atomic<int64_t> m_nWanted{kNone};
    std::atomic<bool> m_bAborted{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    // The waiters' targets: a few threads wait on a counter at most.
    static constexpr int kMaxTargets = 16;
    int64_t m_targets[kMaxTargets] = {};
    int m_nTargets = 0;
};
