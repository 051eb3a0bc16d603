// The sample rates the plug-in analyses, by one rule a user can check: a
// whole multiple of a whole number from 150 to 200 (every rate in use, from
// 8 000 to 768 000 Hz, is one). The analysis's envelopes then step at 150 to
// 200 Hz, as at 44 100 or 48 000 Hz; at other rates the core's envelope
// rate, the rate's smallest divisor from 150 up, can be thousands of hertz
// (48 001 Hz: 2 087), for many times the work and memory, or beyond its
// limit (44 101 Hz, a prime), so the plug-in passes their audio through.
#pragma once

#include <cstdint>

#include "dsp/EnvelopeRate.h"

namespace cadenz::lv2 {

inline constexpr uint32_t kLowestEnvelopeRate = 150;
inline constexpr uint32_t kHighestEnvelopeRate = 200;

inline bool Analysed(uint32_t rate)
{
    const uint32_t envelope = EnvelopeRateOf(rate);
    return envelope >= kLowestEnvelopeRate && envelope <= kHighestEnvelopeRate;
}

}  // namespace cadenz::lv2
