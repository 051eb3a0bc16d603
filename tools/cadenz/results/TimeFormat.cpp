/*
 * Parses the name of a time format and writes the column header and the times in it. Header and
 * values are chosen separately, so a caller must pass the same format to both.
 */
#include "tools/cadenz/results/TimeFormat.h"

#include <cmath>
#include <cstdio>

std::optional<ETimeFormat> TimeFormatNamed(const std::string& name)
{
    if (name == "seconds")
        return ETimeFormat::Seconds;
    if (name == "milliseconds")
        return ETimeFormat::Milliseconds;
    if (name == "samples")
        return ETimeFormat::Samples;
    return std::nullopt;
}

const char* TimeColumn(ETimeFormat format)
{
    switch (format) {
    case ETimeFormat::Milliseconds: return "time_ms";
    case ETimeFormat::Samples: return "time_samples";
    default: return "time_s";
    }
}

std::string FormatTime(double seconds, ETimeFormat format, int sampleRate)
{
    char text[48];
    switch (format) {
    case ETimeFormat::Milliseconds:
        // A microsecond, as the seconds' six decimals give.
        std::snprintf(text, sizeof text, "%.3f", seconds * 1000.0);
        break;
    case ETimeFormat::Samples:
        // The rate matters only in this case. Rounding goes to the nearest frame: 1.00001 s at
        // 44100 is 44100.441, written as 44100.
        std::snprintf(text, sizeof text, "%lld", std::llround(seconds * sampleRate));
        break;
    default:
        std::snprintf(text, sizeof text, "%.6f", seconds);
        break;
    }
    return text;
}
