// Flush-to-zero and denormals-are-zero for the lifetime of the object (or
// until Restore), so that decaying filters never slow down on silence.
#pragma once

#include <xmmintrin.h>

class CFloatControl {
public:
    CFloatControl() : m_nSaved(_mm_getcsr()) { _mm_setcsr(m_nSaved | kFlushBits); }
    ~CFloatControl() { Restore(); }
    CFloatControl(const CFloatControl&) = delete;
    CFloatControl& operator=(const CFloatControl&) = delete;

    void Restore() { _mm_setcsr(m_nSaved); }

private:
    static constexpr unsigned kFlushBits = 0x8040;  // FTZ | DAZ
    unsigned m_nSaved;
};
