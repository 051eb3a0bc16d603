// The encodings a profile file may come in: UTF-8 (ours), UTF-16LE with a
// byte-order mark, or the ANSI code page 1252 of files written on Windows.
#pragma once

#include <string>
#include <string_view>

#include "presets/WideText.h"

enum class EFileEncoding { Utf8, Utf16Le };

struct CDecodedText {
    WideString text;
    EFileEncoding encoding;
};

// UTF-16LE when the bytes start with its mark, UTF-8 when they are valid
// UTF-8 (a mark is dropped), code page 1252 otherwise.
CDecodedText DecodeFileText(std::string_view bytes);
// UTF-16LE text gets its mark.
std::string EncodeFileText(WideView text, EFileEncoding encoding);
