// The rate of the analysis's envelopes, from the stream's sample rate.
#pragma once

#include <cstdint>

// The band meters give one value every rate / p samples, p values a second.
// p is the smallest divisor of the sample rate that is at least 150: a
// divisor, so that every meter hop is a whole number of samples and the
// envelopes never drift against the stream; at least 150, so that the phase
// of a beat, which the analysis finds to one envelope step, is known to
// under 7 ms. 0 below 150 Hz, where there is no analysis. Some 65 700
// divisions at most, for any 32-bit rate.
uint32_t EnvelopeRateOf(uint32_t sampleRate);
