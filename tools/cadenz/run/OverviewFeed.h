// Interleaved blocks into a waveform overview, which takes channel arrays.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/cadenz/results/WaveOverview.h"

class COverviewFeed {
public:
    // Blocks of up to `frames` frames of `channels` channels.
    COverviewFeed(CWaveOverview& overview, int channels, int32_t frames)
        : m_overview(overview), m_channels(static_cast<std::size_t>(channels), std::vector<float>(static_cast<std::size_t>(frames)))
    {
        for (auto& c : m_channels)
            m_pointers.push_back(c.data());
    }
    void Add(const float* interleaved, int32_t frames)
    {
        const int channels = static_cast<int>(m_channels.size());
        for (int c = 0; c < channels; ++c)
            for (int32_t i = 0; i < frames; ++i)
                m_channels[c][i] = interleaved[static_cast<std::size_t>(i) * channels + c];
        m_overview.Add(m_pointers.data(), channels, frames);
    }

private:
    CWaveOverview& m_overview;
    std::vector<std::vector<float>> m_channels;
    std::vector<float*> m_pointers;
};
