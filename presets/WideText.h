// UTF-16 text as the presets keep it, and the few text operations the
// store needs on both builds.
#pragma once

#include <string>
#include <string_view>

#include "cadenz/cadenz.h"
#include "core/Utf16Text.h"

using WideString = std::basic_string<CadenzChar>;
using WideView = std::basic_string_view<CadenzChar>;

// Names are compared with A-Z matching a-z; every other unit must be equal.
bool EqualNoCase(WideView a, WideView b);

// The text of a null-terminated name; null gives the empty text.
WideString TextOf(const CadenzChar* text);

// Without the white space (space, tab to carriage return) at both ends.
WideView TrimSpaces(WideView text);
// Only for ASCII text (literals, number texts).
WideString WidenAscii(std::string_view text);

// Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
std::string ToUtf8(WideView text);
// Malformed sequences become U+FFFD.
WideString FromUtf8(std::string_view text);
