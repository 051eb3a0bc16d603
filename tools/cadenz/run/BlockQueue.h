// A bounded queue of blocks of samples from one thread to another. Blocks
// keep their storage as they go round, so a stream allocates only while the
// queue first fills.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class CBlockQueue {
public:
    explicit CBlockQueue(std::size_t capacity) : m_nCapacity(capacity) {}

    // Copies `count` samples in as one block; waits while the queue is full.
    // False once the consumer has given up.
    bool Push(const float* samples, std::size_t count);
    // The next block into `block` (whose old storage the queue keeps); false
    // once the producer has closed the queue and every block is out.
    bool Pop(std::vector<float>& block);
    // The producer's end: no more blocks.
    void Close();
    // The consumer's end: pushes fail from now on.
    void Abandon();

private:
    const std::size_t m_nCapacity;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<float>> m_full;
    std::vector<std::vector<float>> m_spare;
    bool m_bClosed = false;
    bool m_bAbandoned = false;
};
