#include "engine/StageCounter.h"

void CStageCounter::Set(int64_t value)
{
    m_nValue.store(value);
    if (m_nWaiters.load() > 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_changed.notify_all();
    }
}

bool CStageCounter::WaitFor(int64_t value)
{
    if (m_nValue.load() >= value)
        return true;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_nWaiters.fetch_add(1);
    m_changed.wait(lock, [&] { return m_nValue.load() >= value || m_bAborted.load(); });
    m_nWaiters.fetch_sub(1);
    return m_nValue.load() >= value;
}

void CStageCounter::Abort()
{
    m_bAborted.store(true);
    std::lock_guard<std::mutex> lock(m_mutex);
    m_changed.notify_all();
}
