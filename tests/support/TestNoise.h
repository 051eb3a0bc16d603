// Deterministic noise for test signals: a linear congruential generator,
// integer arithmetic only, so that both builds make the same bits.
#pragma once

#include <cstdint>

namespace cadenz::test {

class Noise {
public:
    explicit Noise(uint32_t seed) : m_nState(seed) {}
    // The generator's next state.
    uint32_t NextBits()
    {
        m_nState = m_nState * 1664525u + 1013904223u;
        return m_nState;
    }
    // The top 24 bits of the next state as a value in [-1, 1).
    double Next() { return static_cast<double>(NextBits() >> 8) / 8388608.0 - 1.0; }

private:
    uint32_t m_nState;
};

}  // namespace cadenz::test
