/*
 * Turns the text of single options into checked values, and throws a usage error that quotes the
 * text as it was typed. The numeric parsers rest on std::from_chars, which ignores the locale and
 * stops at the first character it can't use, so each one also checks that the whole text was
 * consumed. The helpers pass string views into the caller's text and copy nothing.
 */
#include "tools/cadenz/cli/ValueParsing.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

#include "tools/cadenz/cli/ToolError.h"

namespace {

// The result points into the caller's text and is valid only as long as that is.
std::string_view Trim(std::string_view text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // The size is tested first; for a text shorter than the suffix the subtraction would wrap
    // around.
    return text.size() >= suffix.size() &&
           EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// Allows surrounding spaces and a leading plus sign, which from_chars itself refuses. NaN is
// refused but infinity passes, so callers must check the range themselves.
bool ParseNumber(std::string_view text, double& value)
{
    text = Trim(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return ec == std::errc() && ptr == end && !std::isnan(value);
}

}  // namespace

double ParseQuality(std::string_view text)
{
    double value = 0.0;
    if (!ParseNumber(text, value) || !(value >= 1.0 && value <= 2.0))
        throw UsageError("--quality " + std::string(text) + ": expected a number from 1.0 to 2.0");
    return value;
}

unsigned ParseJobs(std::string_view text)
{
    // More threads than this only cost memory.
    constexpr unsigned kMaxJobs = 1024;
    // Parsing into an unsigned makes from_chars refuse a minus sign, so "-1" is an error and not a
    // huge count.
    const std::string_view digits = Trim(text);
    unsigned value = 0;
    const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || ptr != digits.data() + digits.size() || value < 1 ||
        value > kMaxJobs)
        throw UsageError("--jobs " + std::string(text) + ": expected a whole number from 1 to " +
                         std::to_string(kMaxJobs));
    return value;
}

double ParseVolume(std::string_view text)
{
    const std::string shown(text);
    // Built before `text` is trimmed and shortened, because every branch below may throw it.
    const CToolError bad = UsageError("--volume " + shown +
                                      ": expected a gain from 0 to 2, a percentage "
                                      "from 0% to 200% or a level in dB up to +6 dB");
    text = Trim(text);
    double value = 0.0;
    double gain = 0.0;
    if (EndsWithNoCase(text, "%")) {
        if (!ParseNumber(text.substr(0, text.size() - 1), value))
            throw bad;
        gain = value / 100.0;
    } else if (EndsWithNoCase(text, "dB")) {
        // ParseNumber trims again, so "-6 dB" with a space works too.
        if (!ParseNumber(text.substr(0, text.size() - 2), value))
            throw bad;
        // "-6dB" gives 10^(-0.3), about 0.501, and "-inf dB" gives 0, which is silence. "+6.021dB"
        // comes to about 2.0001 and is brought back to 2 below.
        gain = std::pow(10.0, value / 20.0);
        // "+6.02dB" is meant as the top of the range.
        if (gain > 2.0 && gain < 2.001)
            gain = 2.0;
    } else {
        if (!ParseNumber(text, value))
            throw bad;
        gain = value;
    }
    // One range check for all three forms, made on the gain and not on the number typed: "150%"
    // passes as 1.5, while a plain "150" is refused.
    if (!(gain >= 0.0 && gain <= 2.0))
        throw bad;
    return gain;
}

PresetLocation ParsePresetLocation(std::string_view text, bool defaultSection)
{
    PresetLocation location{std::string(text), defaultSection ? kDefaultPresetSection : ""};
    const std::size_t colon = text.rfind(':');
    // The last colon starts a section only when no slash follows it. "my.ini:Loud" is the file
    // my.ini and the section Loud, but "a:b/my.ini" is a file name as a whole.
    const bool named = colon != std::string_view::npos && text.find('/', colon) == std::string_view::npos;
    if (named) {
        location.file = std::string(text.substr(0, colon));
        location.section = std::string(text.substr(colon + 1));
    }
    // A colon with nothing after it is an error even where an empty section is allowed; to mean
    // every section, the colon must be left out.
    if (location.file.empty() || (location.section.empty() && (named || defaultSection)))
        throw UsageError("preset " + std::string(text) + ": expected FILE or FILE:SECTION");
    return location;
}

int ParseSoundChoice(std::string_view text, const std::vector<std::string>& names)
{
    const std::string_view choice = Trim(text);
    const bool digits = !choice.empty() && std::all_of(choice.begin(), choice.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
    });
    // Text made only of digits is always an index and is never looked up as a name. "-1" has a
    // character that is no digit, so it goes to the names.
    if (digits) {
        int index = -1;
        const auto [ptr, ec] = std::from_chars(choice.data(), choice.data() + choice.size(), index);
        // A number too large for an int sets ec, so it gets the same message as an index past the
        // end.
        if (ec == std::errc() && ptr == choice.data() + choice.size() && index >= 0 &&
            static_cast<std::size_t>(index) < names.size())
            return index;
        throw UsageError("--sound " + std::string(text) + ": the index must lie between 0 and " +
                         std::to_string(names.size() - 1));
    }
    // The first match wins if two names differ only in case.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (EqualNoCase(choice, names[i]))
            return static_cast<int>(i);
    }
    throw UsageError("--sound " + std::string(text) +
                     ": no built-in sound of that name (see --list-sounds)");
}

namespace {

// "90", "1.5", "1:30" or "1:02:03" in seconds; negative when malformed.
double ParseClock(std::string_view text)
{
    double seconds = 0.0;
    // Each further part moves the sum up by a factor of 60: "1:02:03" goes 1, then 1 * 60 + 2 =
    // 62, then 62 * 60 + 3 = 3723 seconds.
    for (;;) {
        const std::size_t colon = text.find(':');
        // Without a colon, npos makes substr take all the rest, which is the last part.
        const std::string_view part = Trim(text.substr(0, colon));
        double value = 0.0;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // An empty part is malformed, so "1:" and ":30" fail. Parts are not held below 60: "1:90"
        // is 150 seconds.
        if (part.empty() || ec != std::errc() || end != part.data() + part.size() || value < 0)
            return -1.0;
        seconds = seconds * 60.0 + value;
        if (colon == std::string_view::npos)
            return seconds;
        text.remove_prefix(colon + 1);
    }
}

}  // namespace

TimeRange ParseTimeRange(std::string_view text)
{
    const std::size_t dash = text.find('-');
    // "10-" runs to the end of the file, "-10" from its start.
    const bool openStart = dash == 0;
    // A lone "-" is open at both ends and is refused below.
    const bool openEnd = dash != std::string_view::npos && dash + 1 == text.size();
    // A missing dash yields the same -1 as a malformed time, so the one check below covers both.
    const double start = dash == std::string_view::npos ? -1.0
                         : openStart                    ? 0.0
                                                        : ParseClock(text.substr(0, dash));
    const double end = dash == std::string_view::npos ? -1.0
                       : openEnd                      ? 0.0
                                                      : ParseClock(text.substr(dash + 1));
    // An open end is stored as 0 and would fail the order test, so it is exempt. A typed end of 0,
    // as in "-0", is not exempt and is refused.
    if (start < 0 || end < 0 || (openStart && openEnd) || (!openEnd && end <= start))
        throw UsageError("--plot-range " + std::string(text) +
                         ": give START-END in seconds or M:SS, START before END (30-90, 1:00-1:30, "
                         "10- or -10)");
    return {start, end};
}
