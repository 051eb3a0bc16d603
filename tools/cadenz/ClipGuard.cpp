/*
 * Measures the peak of the mixed output on its way to a sink and, when guarding, holds a copy in a
 * temporary file, because the gain that suits the whole run is known only at its end. Write also
 * feeds the target at once if there is no guard or the target can restart. Finish, called once
 * after the last Write, lets that output stand or replays the held copy with the gain applied.
 */
#include "tools/cadenz/ClipGuard.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tools/cadenz/ToolError.h"

namespace {

// Frames moved per read when the held output is passed on.
constexpr int64_t kReplayFrames = 16384;

[[noreturn]] void HeldFileFailed()
{
    throw FileError("the temporary file of the clipping guard",
                    std::string("cannot be used: ") + std::strerror(errno));
}

}  // namespace

// A peak of 2.0 gives 0.5. Up to full scale the result is exactly 1.0, which Finish relies on when
// it compares for equality.
double GuardGain(float peak)
{
    return peak > 1.0f ? 1.0 / peak : 1.0;
}

CClipGuard::CClipGuard(CAudioSink& target, int channels, bool guard)
    : m_target(target), m_nChannels(channels)
{
    if (!guard)
        return;
    m_pHeld.reset(std::tmpfile());
    if (!m_pHeld)
        HeldFileFailed();
    m_bAhead = target.CanRestart();
}

void CClipGuard::Write(const float* interleaved, int64_t frames)
{
    const int64_t n = frames * m_nChannels;
    for (int64_t i = 0; i < n; ++i) {
        const float magnitude = std::fabs(interleaved[i]);
        if (magnitude > 1.0f)
            ++m_report.beyond;
        if (magnitude > m_report.peak)
            m_report.peak = magnitude;
    }
    if (!m_pHeld || m_bAhead)
        m_target.Write(interleaved, frames);
    if (!m_pHeld)
        return;
    if (std::fwrite(interleaved, sizeof(float), static_cast<std::size_t>(n), m_pHeld.get()) !=
        static_cast<std::size_t>(n))
        HeldFileFailed();
}

GuardReport CClipGuard::Finish()
{
    if (!m_pHeld)
        return m_report;
    std::FILE* held = m_pHeld.get();
    // Flushing first brings out a late write error, such as a full disk, before the replay begins.
    if (std::fflush(held) != 0 || std::fseek(held, 0, SEEK_SET) != 0)
        HeldFileFailed();
    const double gain = GuardGain(m_report.peak);
    if (gain == 1.0 && m_bAhead) {
        m_pHeld.reset();  // it went on as it came, which is what it stays
        return m_report;
    }
    // A gain of 0.5 is reported as about -6.02 dB.
    if (gain != 1.0)
        m_report.gainDb = 20.0 * std::log10(gain);
    // The target already has the unscaled samples, so it must start over before the scaled ones
    // arrive.
    if (m_bAhead)
        m_target.Restart();
    std::vector<float> block(static_cast<std::size_t>(kReplayFrames * m_nChannels));
    for (;;) {
        // The block holds whole frames, so no frame is split between two reads. If the data ends
        // exactly at a block's end, one more read returns 0 and ends the loop.
        const std::size_t got = std::fread(block.data(), sizeof(float), block.size(), held);
        if (got < block.size() && std::ferror(held))
            HeldFileFailed();
        // Unscaled samples pass as they are, so a run that would not clip
        // is bit for bit what it was without the guard.
        if (gain != 1.0) {
            for (std::size_t i = 0; i < got; ++i)
                block[i] = static_cast<float>(block[i] * gain);
        }
        const auto frames = static_cast<int64_t>(got) / m_nChannels;
        if (frames > 0)
            m_target.Write(block.data(), frames);
        if (got < block.size())
            break;
    }
    m_pHeld.reset();
    return m_report;
}
