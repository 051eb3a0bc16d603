// The fractions a preset may hold: what the command line takes for the same
// setting, ClickVolume as --volume (0 to 2) and Quality as --quality (1.0 to
// 2.0). The store takes any 32-bit word, so "ClickVolume=-5" loads as a gain
// of 131 076 and drowns the music; the tool refuses such a preset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cadenz/cadenz.h"

struct StoredRange {
    uint32_t low;  // in the store's steps of 1/32767
    uint32_t high;
    const char* meaning;  // the same range as the option gives it
};

// The range of a persisted key; none for the keys without one.
std::optional<StoredRange> RangeOfKey(const std::string& key);
// Whether the record's value of `key` lies in the key's range; true for the
// keys without one.
bool WithinRange(const std::string& key, const CadenzSettings& record);
// "0 to 65534 (0 % to 200 %, as --volume)".
std::string RangeText(const StoredRange& range);
