// How far one stage of a pipeline has got: a count that one thread raises
// and others wait on. Every wait ends when the run is aborted.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CStageCounter {
public:
    explicit CStageCounter(int64_t start = 0) : m_nValue(start) {}
    CStageCounter(const CStageCounter&) = delete;
    CStageCounter& operator=(const CStageCounter&) = delete;

    int64_t Get() const { return m_nValue.load(); }
    // A new count, never below the last; wakes the threads waiting on it.
    void Set(int64_t value);
    // Until the count reaches `value`: true, or false once aborted.
    bool WaitFor(int64_t value);
    void Abort();

private:
    // Sequentially consistent throughout: a setter that sees no waiter
    // knows that any later waiter sees its value.
    std::atomic<int64_t> m_nValue;
    std::atomic<int> m_nWaiters{0};
    std::atomic<bool> m_bAborted{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
};
