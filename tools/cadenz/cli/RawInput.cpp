/*
 * Decides whether an input is headerless audio and, if it is, builds the RawFormat to read it with
 * from -r, -c, -b and -e. RawFormatFor settles first whether the input is raw at all, then whether
 * the description is complete, and leaves the combination of values to ChooseSampleType.
 */
#include "tools/cadenz/cli/RawInput.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <vector>

#include "tools/cadenz/audio/SampleType.h"
#include "tools/cadenz/cli/ToolError.h"

namespace {

// The dot is kept and the case dropped: "take.RAW" gives ".raw". A name without an extension, "-"
// included, gives an empty string.
std::string LowerExtension(const std::string& path)
{
    std::string ext = std::filesystem::path(path).extension().string();
    // std::tolower is undefined for a negative char, hence the unsigned char parameter.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext;
}

// Two parts read "a and b", three read "a, b and c".
std::string Joined(const std::vector<std::string>& parts)
{
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}

}  // namespace

bool HasRawName(const std::string& input)
{
    const std::string ext = LowerExtension(input);
    return ext == ".raw" || ext == ".pcm";
}

RawFormat RawFormatFor(const ToolOptions& options, const std::string& input)
{
    // -b and -e don't count here, because they also choose the output's sample type and may be
    // given for an input with a header.
    const bool described = options.rate != 0 || options.channels != 0;
    const std::string shown = input == "-" ? std::string("standard input") : input;
    if (!HasRawName(input) && !described)
        return {};
    // A name such as song.wav says the file has a header; reading it as
    // samples would turn the header into noise.
    if (!HasRawName(input) && input != "-" && !LowerExtension(input).empty())
        throw UsageError(shown + ": -r and -c describe headerless audio (an input named .raw or "
                                 ".pcm, one with no extension, or standard input); a file with a "
                                 "header keeps its own rate and channels");
    // Every missing option is gathered first, so one error names them all.
    std::vector<std::string> missing;
    if (options.rate == 0)
        missing.push_back("-r RATE");
    if (options.channels == 0)
        missing.push_back("-c CHANNELS");
    if (options.bits == 0)
        missing.push_back("-b BITS");
    if (options.encoding.empty())
        missing.push_back("-e ENCODING");
    if (!missing.empty())
        throw UsageError(shown + " is headerless audio: give its " + Joined(missing) +
                         " (e.g. -r 44100 -c 2 -b 16 -e signed-integer)");
    const SampleChoice choice = ChooseSampleType(SF_FORMAT_RAW, 0, options.channels, options.rate,
                                                 {options.bits, options.encoding});
    // A subtype of 0 means that no sample type fits; the choice then carries the reason.
    if (choice.subtype == 0)
        throw UsageError(shown + ": " + choice.refusal);
    return {options.rate, options.channels, choice.subtype};
}
