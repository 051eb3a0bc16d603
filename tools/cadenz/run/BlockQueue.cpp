/*
 * Hands blocks between threads under one mutex and one condition variable, on which both sides
 * wait. Push reuses storage that Pop puts aside. Close lets the queued blocks drain, while Abandon
 * fails a waiting Push at once.
 */
#include "tools/cadenz/run/BlockQueue.h"

#include <utility>

bool CBlockQueue::Push(const float* samples, std::size_t count)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return m_full.size() < m_nCapacity || m_bAbandoned; });
    if (m_bAbandoned)
        return false;
    std::vector<float> block;
    if (!m_spare.empty()) {
        block = std::move(m_spare.back());
        m_spare.pop_back();
    }
    block.assign(samples, samples + count);
    m_full.push_back(std::move(block));
    m_changed.notify_all();
    return true;
}

bool CBlockQueue::Pop(std::vector<float>& block)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] { return !m_full.empty() || m_bClosed; });
    // Tested after the wait, so blocks queued before Close still come out.
    if (m_full.empty())
        return false;
    // The old storage is saved before the next line overwrites `block`.
    m_spare.push_back(std::move(block));
    block = std::move(m_full.front());
    m_full.pop_front();
    m_changed.notify_all();
    return true;
}

void CBlockQueue::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bClosed = true;
    m_changed.notify_all();
}

void CBlockQueue::Abandon()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_bAbandoned = true;
    m_changed.notify_all();
}
