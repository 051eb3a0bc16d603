/*
 * Turns a tempo range or a tempo hint in BPM into beat periods in seconds. Both parsers reduce
 * their text to a slow and a fast tempo, and Held converts these and clips them to the effect's
 * limits.
 */
#include "tools/cadenz/cli/TempoOptions.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>

#include "dsp/CadenzEffect.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

// The whole text must be a number. from_chars also accepts "inf" and "nan", which isfinite
// refuses, and zero is refused because Held divides by the result.
bool ParseNumber(std::string_view text, double& value)
{
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() &&
           std::isfinite(value) && value > 0.0;
}

std::string Allowed()
{
    char text[96];
    // Rounded inward, so that both tempos shown lie within the limits.
    std::snprintf(text, sizeof text, "the analysis listens from %.0f to %.0f BPM",
                  std::ceil(60.0 / CCadenzEffect::kMostPeriod),
                  std::floor(60.0 / CCadenzEffect::kLeastPeriod));
    return text;
}

PeriodRange Held(double slowBpm, double fastBpm, const std::string& shown)
{
    PeriodRange range;
    // A period is 60 / BPM, so the ends swap: 90-140 gives 60 / 140 = 0.429 s as the least and 60
    // / 90 = 0.667 s as the most.
    range.least = std::max(60.0 / fastBpm, CCadenzEffect::kLeastPeriod);
    range.most = std::min(60.0 / slowBpm, CCadenzEffect::kMostPeriod);
    // Clipping a range that lies wholly outside the limits makes its ends meet or cross, which is
    // how it is recognised.
    if (!(range.least < range.most))
        throw UsageError(shown + ": outside what the analysis hears; " + Allowed());
    return range;
}

}  // namespace

PeriodRange ParseTempoRange(std::string_view text)
{
    const std::string shown = "--tempo-range " + std::string(text);
    const std::size_t dash = text.find('-');
    double slow = 0.0;
    double fast = 0.0;
    if (dash == std::string_view::npos || !ParseNumber(text.substr(0, dash), slow) ||
        !ParseNumber(text.substr(dash + 1), fast) || !(slow < fast))
        throw UsageError(shown + ": give MIN-MAX in BPM, MIN below MAX (90-140); " + Allowed());
    return Held(slow, fast, shown);
}

PeriodRange ParseTempoHint(std::string_view text)
{
    const std::string shown = "--tempo-hint " + std::string(text);
    double bpm = 0.0;
    if (!ParseNumber(text, bpm))
        throw UsageError(shown + ": give a tempo in BPM (120)");
    // Half an octave either side: the tempo found may sit a little off the hint.
    const double spread = std::sqrt(2.0);
    // A hint of 120 becomes 84.9 to 169.7 BPM, periods of 0.707 down to 0.354 s.
    return Held(bpm / spread, bpm * spread, shown);
}
