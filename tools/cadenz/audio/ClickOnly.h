// --click-only: the click track alone, the mix less the input that went
// into it. Where no click sounds the mix is the input bit for bit, so the
// track is exactly silent there.
#pragma once

#include <cstdint>
#include <deque>

#include "tools/cadenz/audio/AudioSink.h"

class CClickOnly : public CAudioSink {
public:
    CClickOnly(CAudioSink& target, int channels) : m_target(target), m_nChannels(channels) {}

    void Dry(const float* interleaved, int64_t frames) override;
    bool WantsDry() const override { return true; }
    void Write(const float* interleaved, int64_t frames) override;

private:
    CAudioSink& m_target;
    int m_nChannels;
    std::deque<float> m_dry;  // input samples whose mix has not come out yet
};
