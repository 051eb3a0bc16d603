#include "dsp/EnvelopeRate.h"

#include <algorithm>

uint32_t EnvelopeRateOf(uint32_t rate)
{
    constexpr uint32_t lowest = 150;
    // Divisors up to the square root in turn; past it each divisor is
    // rate / e for a divisor e below 150, the largest e giving the smallest.
    for (uint32_t d = lowest; static_cast<uint64_t>(d) * d <= rate; ++d)
        if (rate % d == 0)
            return d;
    for (uint32_t e = std::min(lowest - 1, rate / lowest); e >= 1; --e)
        if (rate % e == 0)
            return rate / e;
    return 0;
}
