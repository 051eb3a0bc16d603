// Test signals as channel arrays, and comparisons that care about every bit.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "TestHost.h"
#include "tools/ToolFixture.h"

namespace cadenz::test {

// The tool tests' pulse train (beats from 0.5 s), one array per channel.
inline Channels PulseChannels(double bpm, double seconds, int rate, int channels)
{
    const std::vector<float> interleaved = PulseTrain(bpm, seconds, rate, channels);
    Channels out(channels, std::vector<float>(interleaved.size() / channels));
    for (std::size_t i = 0; i < out[0].size(); ++i)
        for (int c = 0; c < channels; ++c)
            out[c][i] = interleaved[i * channels + c];
    return out;
}

inline std::vector<float> Interleave(const Channels& in)
{
    std::vector<float> out(in.size() * in[0].size());
    for (std::size_t i = 0; i < in[0].size(); ++i)
        for (std::size_t c = 0; c < in.size(); ++c)
            out[i * in.size() + c] = in[c][i];
    return out;
}

inline Channels Tail(const Channels& in, std::size_t first)
{
    Channels out;
    for (const auto& channel : in)
        out.emplace_back(channel.begin() + static_cast<std::ptrdiff_t>(first), channel.end());
    return out;
}

// First frame at which two signals differ, or the length when they do not.
inline std::size_t FirstDifference(const Channels& a, const Channels& b)
{
    std::size_t first = a[0].size();
    for (std::size_t c = 0; c < a.size(); ++c)
        for (std::size_t i = 0; i < first && i < b[c].size(); ++i)
            if (std::memcmp(&a[c][i], &b[c][i], sizeof(float)) != 0)
                first = i;
    return first;
}

}  // namespace cadenz::test
