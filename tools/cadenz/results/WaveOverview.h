// The waveform in brief: the lowest and highest sample of every stretch of
// frames, over all channels, for drawing it at any width.
#pragma once

#include <cstdint>
#include <vector>

class CWaveOverview {
public:
    // `expectedFrames` picks a stretch that keeps a few thousand of them.
    CWaveOverview(int sampleRate, int64_t expectedFrames);

    void Add(const float* const* channels, int channelCount, int32_t frames);

    struct Range {
        float low;
        float high;
    };
    // The extremes over [first, last) frames; {0, 0} where there are none.
    Range Extremes(int64_t first, int64_t last) const;
    int64_t Frames() const { return m_nFrames; }
    int SampleRate() const { return m_nSampleRate; }

private:
    int m_nSampleRate;
    int64_t m_nStretch;
    int64_t m_nFrames = 0;
    std::vector<Range> m_ranges;
};
