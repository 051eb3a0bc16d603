#include "ui/SettingsLabels.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {
constexpr double kFloatEpsilon = 1.1920928955078125e-7;
constexpr double kSilenceDecibels = -3.4028234663852886e38;
}

double GainToDecibels(double v)
{
    if (std::fabs(v) < kFloatEpsilon)
        return kSilenceDecibels;
    return 20.0 * std::log10(std::fabs(v) / 100.0);
}

double RoundTo(double x, double decimals)
{
    const double p = std::pow(10.0, decimals);
    double y = x * p;
    if (y > 0)
        y += 0.5;
    else if (y < 0)
        y -= 0.5;
    return std::trunc(y) / p;
}

int32_t SliderPosition(double value)
{
    const double position = value * 100.0 + 0.5;
    // A record from a host or a preset may hold anything; keep the cut
    // defined (the slider clamps into its range anyway).
    if (std::isnan(position))
        return 0;
    if (position >= 2147483647.0)
        return INT32_MAX;
    if (position <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(position);
}

double SliderValue(int32_t position)
{
    return position / 100.0;
}

std::string VolumeLabelText(int32_t position)
{
    const double d = GainToDecibels(position);
    char decibels[32] = "-Inf";
    // "%.5g" of the double prints what "%.5Lg" prints of it widened; the
    // Universal CRT's printf would misread an x87 long double.
    if (d > kSilenceDecibels)
        std::snprintf(decibels, sizeof decibels, "%.5g", RoundTo(d, 1));
    char text[64];
    std::snprintf(text, sizeof text, "%i%% (%s dB)", static_cast<int>(position), decibels);
    return text;
}

std::string QualityLabelText(int32_t position)
{
    char text[32];
    std::snprintf(text, sizeof text, "x%3.2f", position / 100.0);
    return text;
}
