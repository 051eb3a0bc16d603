// UTF-16, the text of the boundary, and UTF-8, the text of file names and
// terminals on Linux.
#pragma once

#include <string>
#include <string_view>

#include "cadenz/cadenz.h"

// A text literal of the boundary's character type.
#ifdef _WIN32
#define CADENZ_TEXT(s) L##s
#else
#define CADENZ_TEXT(s) u##s
#endif

// Unpaired surrogates become U+FFFD, so the result is always valid UTF-8.
std::string Utf16ToUtf8(std::u16string_view text);
// Malformed sequences become U+FFFD.
std::u16string Utf8ToUtf16(std::string_view text);
