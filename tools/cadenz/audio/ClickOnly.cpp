/*
 * Pairs mix with input by order alone: Dry queues input samples, and Write subtracts them oldest
 * first, whatever the block sizes.
 */
#include "tools/cadenz/audio/ClickOnly.h"

#include <vector>

void CClickOnly::Dry(const float* interleaved, int64_t frames)
{
    m_dry.insert(m_dry.end(), interleaved, interleaved + frames * m_nChannels);
}

void CClickOnly::Write(const float* interleaved, int64_t frames)
{
    const auto n = static_cast<std::size_t>(frames * m_nChannels);
    std::vector<float> click(interleaved, interleaved + n);
    // Once the queue runs empty, the rest of the block passes on unchanged.
    for (std::size_t i = 0; i < n && !m_dry.empty(); ++i) {
        click[i] -= m_dry.front();
        m_dry.pop_front();
    }
    m_target.Write(click.data(), frames);
}
