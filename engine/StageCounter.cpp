/*
 * Keeps a count that Set raises without the mutex while no waiter's target is reached; WaitFor
 * lists its target, and the lowest decides when Set must wake.
 */
#include "engine/StageCounter.h"

#include <algorithm>
#include <stdexcept>

void CStageCounter::Set(int64_t value)
{
    m_nValue.store(value);
    if (value >= m_nWanted.load()) {
        // Without the lock, the notify could fall between a waiter's check and its sleep, and be
        // lost.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }
}

void CStageCounter::UpdateWanted()
{
    int64_t lowest = kNone;
    for (int i = 0; i < m_nTargets; ++i)
        lowest = std::min(lowest, m_targets[i]);
    m_nWanted.store(lowest);
}

bool CStageCounter::WaitFor(int64_t value)
{
    if (m_nValue.load() >= value)
        return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_nTargets == kMaxTargets)
        throw std::logic_error("too many threads wait on one stage");
    m_targets[m_nTargets++] = value;
    UpdateWanted();
    m_changed.wait(lock, [&] { return m_nValue.load() >= value || m_bAborted.load(); });
    *std::find(m_targets, m_targets + m_nTargets, value) = m_targets[m_nTargets - 1];
    --m_nTargets;
    UpdateWanted();
    // The count decides: a target reached gives true even after an abort.
    return m_nValue.load() >= value;
}

void CStageCounter::Abort()
{
    m_bAborted.store(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}
