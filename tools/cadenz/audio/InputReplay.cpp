/*
 * Serves the input's samples again in requests of any size, copied out of blocks of whole frames;
 * Rewind must come before the first Read, as it sizes the block.
 */
#include "tools/cadenz/audio/InputReplay.h"

#include <algorithm>
#include <cstring>

namespace {

// Frames per read: as many as the tool's own reads take.
constexpr int64_t kReplayFrames = 16384;

}  // namespace

void CInputReplay::Rewind()
{
    m_input.ReadAgain();
    m_block.resize(static_cast<std::size_t>(kReplayFrames * m_input.Format().channels));
    m_nAt = m_nEnd = 0;
    m_bEnded = false;
}

std::size_t CInputReplay::Read(float* samples, std::size_t n)
{
    std::size_t done = 0;
    while (done < n) {
        if (m_nAt == m_nEnd) {
            if (m_bEnded)
                break;
            const int64_t got = m_input.Read(m_block.data(), kReplayFrames);
            // A short read marks the end; an input of exactly 32768 frames needs a third read,
            // which gives 0.
            m_bEnded = got < kReplayFrames;
            m_nAt = 0;
            m_nEnd = static_cast<std::size_t>(got) * static_cast<std::size_t>(m_input.Format().channels);
            // Back to the test, since the new block may be empty.
            continue;
        }
        const std::size_t take = std::min(n - done, m_nEnd - m_nAt);
        std::memcpy(samples + done, m_block.data() + m_nAt, take * sizeof(float));
        m_nAt += take;
        done += take;
    }
    return done;
}
