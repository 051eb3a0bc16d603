// --time-format: how the text beat list gives each beat's time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

enum class ETimeFormat {
    Seconds,       // "1.234567", the default
    Milliseconds,  // "1234.567"
    Samples,       // "54432": the frame at the input's rate, rounded
};

// "seconds", "milliseconds", "samples"; nothing for another name.
std::optional<ETimeFormat> TimeFormatNamed(const std::string& name);
// The text list's header name for the time column: "time_s", "time_ms", "time_samples".
const char* TimeColumn(ETimeFormat format);
// One time as the list writes it.
std::string FormatTime(double seconds, ETimeFormat format, int sampleRate);
