// UTF-16 text of the boundary to the UTF-8 of the C library.
#pragma once

#include <string>

// Unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(const char16_t* text);
