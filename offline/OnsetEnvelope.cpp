/*
 * Cuts a stream of samples into overlapping windows and records how much the band values rise from
 * one window to the next. Add fills `m_pending` up to one window, and Frame analyses it, stores
 * one value and drops one hop from the front. Finish supplies zeros until each hop begun has its
 * frame; after that, Add does nothing.
 */
#include "offline/OnsetEnvelope.h"

#include <algorithm>
#include <cmath>

namespace {

// 200 frames a second: 5 ms steps, fine enough to place a beat on its onset.
constexpr double kFrameRate = 200.0;

std::size_t HopFor(double sampleRate) {
    // Rounding changes the real rate: 44100 Hz gives a hop of 221 samples, about 199.5 frames a
    // second, so times must be derived from the hop and not from kFrameRate.
    return std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(sampleRate / kFrameRate)));
}

std::size_t WindowFor(double sampleRate, double seconds) {
    // At 44100 Hz, 0.04 s is 1764 samples, which becomes 2048.
    std::size_t size = 64;
    while (static_cast<double>(size) < seconds * sampleRate)
        size *= 2;
    return size;
}

}  // namespace

OnsetEnvelope::OnsetEnvelope(double sampleRate, const MelBandsOptions& options)
    : m_sampleRate(sampleRate), m_hop(HopFor(sampleRate)), m_melBands(WindowFor(sampleRate, options.windowSeconds), sampleRate, options) {
    // Frame 0's window is centred on the first sample.
    m_pending.assign(m_melBands.Size() / 2, 0.0f);
    m_bands.resize(m_melBands.BandCount());
    m_previous.resize(m_melBands.BandCount());
}

void OnsetEnvelope::Add(const float* mono, std::size_t count) {
    if (m_finished)
        return;
    const std::size_t size = m_melBands.Size();
    std::size_t used = 0;
    while (used < count) {
        const std::size_t take = std::min(count - used, size - m_pending.size());
        for (std::size_t i = 0; i < take; ++i) {
            const float x = mono[used + i];
            // One NaN or infinity would spread through the transform into every band of each
            // window holding it.
            m_pending.push_back(std::isfinite(x) ? x : 0.0f);
        }
        used += take;
        m_samples += take;
        if (m_pending.size() == size)
            Frame();
    }
}

void OnsetEnvelope::Finish() {
    if (m_finished)
        return;
    // Rounds up: 500 samples with a hop of 221 need 3 frames.
    const std::uint64_t frames = (m_samples + m_hop - 1) / m_hop;
    while (m_values.size() < frames) {
        m_pending.resize(m_melBands.Size(), 0.0f);
        Frame();
    }
    m_finished = true;
}

void OnsetEnvelope::Frame() {
    m_melBands.Bands(m_pending.data(), m_bands.data());
    float flux = 0.0f;
    // The first frame has nothing to be compared with, so its value is 0 and a recording that
    // starts loud shows no onset there.
    if (!m_values.empty()) {
        for (std::size_t b = 0; b < m_bands.size(); ++b)
            flux += std::max(0.0f, m_bands[b] - m_previous[b]);
        flux /= static_cast<float>(m_bands.size());
    }
    m_values.push_back(flux);
    // Swapping keeps this frame's bands for the next comparison without a copy; the old values
    // left in `m_bands` are overwritten by the next call.
    m_previous.swap(m_bands);
    m_pending.erase(m_pending.begin(), m_pending.begin() + static_cast<std::ptrdiff_t>(m_hop));
}
