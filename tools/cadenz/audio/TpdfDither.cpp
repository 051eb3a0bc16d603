#include "tools/cadenz/audio/TpdfDither.h"

#include <algorithm>
#include <cmath>

namespace {

// Any fixed value does; this one is the 64-bit golden ratio.
constexpr uint64_t kSeed = 0x9E3779B97F4A7C15ull;

}  // namespace

CTpdfDither::CTpdfDither(CAudioSink& target, int channels, int bits)
    : m_target(target),
      m_nChannels(channels),
      m_step(bits > 0 ? std::ldexp(1.0, 1 - bits) : 0.0),
      m_state(kSeed)
{
}

uint32_t CTpdfDither::Next()
{
    // splitmix64: small, fast and the same on every build.
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
}

void CTpdfDither::Write(const float* interleaved, int64_t frames)
{
    if (m_step == 0.0) {
        m_target.Write(interleaved, frames);
        return;
    }
    const std::size_t count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(m_nChannels);
    m_block.assign(interleaved, interleaved + count);
    constexpr double kScale = 1.0 / 4294967296.0;
    const double top = 1.0 - m_step;  // the highest step below full scale
    for (float& x : m_block) {
        // The sum of two uniform values less one: triangular over one step
        // either side. Rounded to the output's steps here, since libsndfile
        // truncates what lies between them when it clips.
        const double noise = (static_cast<double>(Next()) + static_cast<double>(Next())) * kScale - 1.0;
        double y = std::floor(static_cast<double>(x) / m_step + noise + 0.5) * m_step;
        // The noise alone never makes a sample clip; what was beyond full
        // scale stays beyond, for the clipping count.
        if (std::fabs(x) <= 1.0f)
            y = std::clamp(y, -1.0, top);
        x = static_cast<float>(y);
    }
    m_target.Write(m_block.data(), frames);
}

void CTpdfDither::Restart()
{
    m_state = kSeed;
    m_target.Restart();
}
