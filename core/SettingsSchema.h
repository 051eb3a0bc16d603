// The settings record as presets keep it: the seven persisted fields in
// store order with their type words, the scale that fractions travel in,
// and the one way to read and to write the record's file name.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "cadenz/cadenz.h"
#include "core/Utf16Text.h"

struct PersistedField {
    const CadenzChar* name;
    const CadenzChar* typeWord;
};

// ClickVolume and Quality are fractions, stored as integers scaled by
// kFractionScale; the other fields are stored as they are.
inline constexpr std::array<PersistedField, 7> kPersistedFields = {{
    {CADENZ_TEXT("ClickFileName"), CADENZ_TEXT("STRING")},
    {CADENZ_TEXT("ClickVolume"), CADENZ_TEXT("DWORD")},
    {CADENZ_TEXT("Mode"), CADENZ_TEXT("DWORD")},
    {CADENZ_TEXT("Preset"), CADENZ_TEXT("DWORD")},
    {CADENZ_TEXT("PresetUse"), CADENZ_TEXT("DWORD")},
    {CADENZ_TEXT("Quality"), CADENZ_TEXT("DWORD")},
    {CADENZ_TEXT("FreqModulation"), CADENZ_TEXT("INT")},
}};

// The names in store order, as the value store takes them.
inline constexpr std::array<const CadenzChar*, kPersistedFields.size()> kPersistedNames = [] {
    std::array<const CadenzChar*, kPersistedFields.size()> names{};
    for (std::size_t i = 0; i < names.size(); ++i)
        names[i] = kPersistedFields[i].name;
    return names;
}();

// The type words joined by spaces, as the value store reads them.
const CadenzChar* PersistedTypeString();

// A fraction f is stored as the integer part of f * 32767, so one step of
// the store is 1 / 32767.
inline constexpr double kFractionScale = 32767.0;

// The most units a file name has: the field keeps room for its terminator.
inline constexpr std::size_t kFileNameUnits =
    sizeof(CadenzSettings::ClickFileName) / sizeof(CadenzChar) - 1;

// `name` cut to kFileNameUnits; a surrogate pair that the cut would split
// goes whole.
std::basic_string_view<CadenzChar> FitFileName(std::basic_string_view<CadenzChar> name);
// The record's file name: the units before the field's first null (a
// record from a host need not have one), fitted as above.
std::basic_string<CadenzChar> ClickFileNameOf(const CadenzSettings& settings);
// Stores the fitted name with its terminator; the rest of the field is 0.
void SetClickFileName(CadenzSettings& settings, std::basic_string_view<CadenzChar> name);

// Whether a and b agree in the persisted fields: the file name field unit
// for unit, the fractions within `fractionTolerance`, the rest exactly.
bool SamePersistedFields(const CadenzSettings& a, const CadenzSettings& b,
                         double fractionTolerance = 0.0);
