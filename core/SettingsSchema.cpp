/*
 * Supports storing and comparing the persisted settings. The type string is joined from the field
 * table, and file names pass through FitFileName both when read from the record and when written
 * to it, so one length limit holds both ways.
 */
#include "core/SettingsSchema.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

const CadenzChar* PersistedTypeString()
{
    // Built once, on the first call, so the returned pointer stays valid for later callers.
    static const std::basic_string<CadenzChar> types = [] {
        std::basic_string<CadenzChar> joined;
        for (const PersistedField& field : kPersistedFields) {
            if (!joined.empty())
                joined += CadenzChar(' ');
            joined += field.typeWord;
        }
        return joined;
    }();
    return types.c_str();
}

std::basic_string_view<CadenzChar> FitFileName(std::basic_string_view<CadenzChar> name)
{
    if (name.size() <= kFileNameUnits)
        return name;
    std::size_t units = kFileNameUnits;
    const auto last = static_cast<char16_t>(name[units - 1]);
    // A high surrogate in the last place kept would lose its other half to the cut, so it is
    // dropped too.
    if (last >= 0xD800 && last <= 0xDBFF)
        --units;
    return name.substr(0, units);
}

std::basic_string<CadenzChar> ClickFileNameOf(const CadenzSettings& settings)
{
    const CadenzChar* name = settings.ClickFileName;
    // Bounded by the array, so a name that fills it without a terminator is still read correctly.
    const CadenzChar* end = std::find(name, name + std::size(settings.ClickFileName), 0);
    return std::basic_string<CadenzChar>(FitFileName({name, static_cast<std::size_t>(end - name)}));
}

void SetClickFileName(CadenzSettings& settings, std::basic_string_view<CadenzChar> name)
{
    const std::basic_string_view<CadenzChar> fitted = FitFileName(name);
    // Clears leftovers of a longer old name, which the whole-array memcmp in SamePersistedFields
    // would see as a difference. The name passed in must therefore not point into this array.
    std::memset(settings.ClickFileName, 0, sizeof settings.ClickFileName);
    std::copy(fitted.begin(), fitted.end(), settings.ClickFileName);
}

bool SamePersistedFields(const CadenzSettings& a, const CadenzSettings& b,
                         double fractionTolerance)
{
    const auto near = [fractionTolerance](double x, double y) {
        // The equality test lets equal infinities match, since their difference is NaN.
        return x == y || std::fabs(x - y) <= fractionTolerance;
    };
    return std::memcmp(a.ClickFileName, b.ClickFileName, sizeof a.ClickFileName) == 0 &&
           near(a.ClickVolume, b.ClickVolume) && a.Mode == b.Mode && a.Preset == b.Preset &&
           a.PresetUse == b.PresetUse && near(a.Quality, b.Quality) &&
           a.FreqModulation == b.FreqModulation;
}
