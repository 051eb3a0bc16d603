// Value labels and slider scaling of the settings page; no window code, so
// both builds test it.
#pragma once

#include <cstdint>
#include <string>

// Gain of a volume slider position (100 = unity) in decibels; the negative
// of the largest float for silence.
double GainToDecibels(double v);
// x rounded to `decimals` places, halves away from zero.
double RoundTo(double x, double decimals);

// Record value to slider position: value x 100 + 0.5, cut toward zero.
int32_t SliderPosition(double value);
// Slider position to record value.
double SliderValue(int32_t position);

// "50% (-6 dB)", "0% (-Inf dB)".
std::string VolumeLabelText(int32_t position);
// "x1.50".
std::string QualityLabelText(int32_t position);
