// Headerless input, as sox describes it: an input named .raw or .pcm, or
// any input when -r or -c is given, is raw audio of that rate and channel
// count whose samples -b and -e name.
#pragma once

#include <string>

#include "tools/cadenz/audio/RawFormat.h"
#include "tools/cadenz/cli/ToolOptions.h"

// The description of `input`, or an empty one for an input with a header.
// A usage error naming what is missing when the description is incomplete,
// or when -r/-c are given for a file whose name says it has a header.
RawFormat RawFormatFor(const ToolOptions& options, const std::string& input);
// "raw", "pcm": the names that mark an input as headerless.
bool HasRawName(const std::string& input);
