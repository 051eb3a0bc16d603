// The stream's input read again from its start, for the clipping guard.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/cadenz/audio/AudioFile.h"
#include "tools/cadenz/audio/DrySource.h"

class CInputReplay : public CDrySource {
public:
    // `input` must be able to read again (CanReadAgain) and outlive this.
    explicit CInputReplay(CAudioReader& input) : m_input(input) {}

    void Rewind() override;
    std::size_t Read(float* samples, std::size_t n) override;
    void Check() override { m_input.CheckUnchanged(); }

private:
    CAudioReader& m_input;
    std::vector<float> m_block;  // frames read and not all taken yet
    std::size_t m_nAt = 0;
    std::size_t m_nEnd = 0;
    bool m_bEnded = false;
};
