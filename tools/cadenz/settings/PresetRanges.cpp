#include "tools/cadenz/settings/PresetRanges.h"

#include <cmath>

#include "core/SettingsSchema.h"

namespace {

// The store's steps of the command line's ranges: 2.0 is stored as 65534.
constexpr uint32_t kStepOfOne = static_cast<uint32_t>(kFractionScale);
constexpr uint32_t kStepOfTwo = 2 * kStepOfOne;

// The step a loaded fraction was stored as: a load puts it in the middle of
// its step, (n + 0.5) / 32767, which a double holds closely enough for any
// 32-bit n to come back exactly.
double StoredStep(double fraction)
{
    return std::round(fraction * kFractionScale - 0.5);
}

}  // namespace

std::optional<StoredRange> RangeOfKey(const std::string& key)
{
    if (key == "ClickVolume")
        return StoredRange{0, kStepOfTwo, "0 % to 200 %, as --volume"};
    if (key == "Quality")
        return StoredRange{kStepOfOne, kStepOfTwo, "1.0 to 2.0, as --quality"};
    return std::nullopt;
}

bool WithinRange(const std::string& key, const CadenzSettings& record)
{
    const std::optional<StoredRange> range = RangeOfKey(key);
    if (!range)
        return true;
    const double step = StoredStep(key == "Quality" ? record.Quality : record.ClickVolume);
    return step >= range->low && step <= range->high;
}

std::string RangeText(const StoredRange& range)
{
    return std::to_string(range.low) + " to " + std::to_string(range.high) + " (" +
           range.meaning + ")";
}
