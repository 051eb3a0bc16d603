// The analysis's own floating-point mode for the lifetime of the object (or
// until Restore): flush-to-zero and denormals-are-zero so that decaying
// filters never slow down on silence, round-to-nearest and every exception
// masked so that a host's mode can neither change the results nor trap.
#pragma once

#include <xmmintrin.h>

class CFloatControl {
public:
    CFloatControl() : m_nSaved(_mm_getcsr()) { _mm_setcsr(kAnalysisMode); }
    ~CFloatControl() { Restore(); }
    CFloatControl(const CFloatControl&) = delete;
    CFloatControl& operator=(const CFloatControl&) = delete;

    void Restore() { _mm_setcsr(m_nSaved); }

private:
    static constexpr unsigned kAnalysisMode = 0x9fc0;  // FTZ | DAZ | all masked, nearest
    unsigned m_nSaved;
};
