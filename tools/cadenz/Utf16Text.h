// The core's UTF-16 text and the UTF-8 of file names and the terminal.
#pragma once

#include <string>
#include <string_view>

// Invalid sequences become U+FFFD in both directions.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
