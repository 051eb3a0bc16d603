// The onset strength of a recording, one value per analysis frame: the
// half-wave rectified rise of log-compressed band energies (spectral flux).
// Samples arrive in any blocks; the frames depend only on the sample index,
// so every block size gives the same values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "offline/MelBands.h"

class OnsetEnvelope {
public:
    explicit OnsetEnvelope(double sampleRate, const MelBandsOptions& options = {});

    void Add(const float* mono, std::size_t count);
    // Pads the end with silence so the last samples get their frames.
    void Finish();

    double FrameRate() const { return m_sampleRate / static_cast<double>(m_hop); }
    // Seconds of frame n's window centre.
    double FrameTime(double n) const { return n * static_cast<double>(m_hop) / m_sampleRate; }
    std::uint64_t SampleCount() const { return m_samples; }
    const std::vector<float>& Values() const { return m_values; }

private:
    void Frame();

    double m_sampleRate;
    std::size_t m_hop;
    MelBands m_melBands;
    std::vector<float> m_pending;  // from the next frame's window start on
    std::vector<float> m_bands;
    std::vector<float> m_previous;
    std::vector<float> m_values;
    std::uint64_t m_samples = 0;
    bool m_finished = false;
};
