/*
 * Checks the text of -b and of -e separately and throws a usage error for a bad value. Whether the
 * depth and the encoding go together is not tested here.
 */
#include "tools/cadenz/cli/SampleOptions.h"

#include <charconv>

#include "tools/cadenz/audio/SampleType.h"
#include "tools/cadenz/cli/ToolError.h"

int ParseBits(std::string_view text)
{
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // No sample type is wider than a double.
    constexpr int kMaxBits = 64;
    // Comparing ptr with the end refuses trailing text: "16bit" would otherwise pass as 16.
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || value < 1 ||
        value > kMaxBits)
        throw UsageError("-b " + std::string(text) + ": expected a bit depth such as 8, 16, 24 or 32");
    return value;
}

std::string ParseEncoding(std::string_view text)
{
    const std::string name(text);
    if (!IsKnownEncoding(name))
        throw UsageError("-e " + name + ": not one of " + EncodingNames());
    return name;
}
