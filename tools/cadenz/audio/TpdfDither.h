// Triangular dither of one step of the output's bit depth, laid on the mix
// where an integer output has fewer bits than the input, as sox does. The
// noise comes from a fixed seed, so the same input gives the same file.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/cadenz/audio/AudioSink.h"

class CTpdfDither : public CAudioSink {
public:
    // `bits` 0: the samples pass untouched.
    CTpdfDither(CAudioSink& target, int channels, int bits);

    void Write(const float* interleaved, int64_t frames) override;
    bool CanRestart() const override { return m_target.CanRestart(); }
    // The noise starts again from its seed, as in a fresh run.
    void Restart() override;

private:
    uint32_t Next();

    CAudioSink& m_target;
    int m_nChannels;
    double m_step;  // one step of the output, in full-scale units; 0: no dither
    uint64_t m_state;
    std::vector<float> m_block;
};
