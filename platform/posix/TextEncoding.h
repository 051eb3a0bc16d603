// The encodings a profile file may come in, as the Win32 profile calls
// tell them apart: a byte-order mark of UTF-16 (either order) or of UTF-8,
// else the ANSI code page 1252 of files written on Windows. A file without
// a mark that is valid UTF-8 and not plain ASCII is UTF-8, as this writer
// used to make them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "presets/WideText.h"

enum class EFileEncoding { Ansi, Utf8, Utf8WithMark, Utf16Le, Utf16Be };

struct CDecodedText {
    WideString text;
    EFileEncoding encoding;
};

// Encoding the text again gives the same bytes (a trailing odd byte of a
// UTF-16 file aside).
CDecodedText DecodeFileText(std::string_view bytes);
// With the encoding's mark; nothing when the encoding cannot hold some of
// the text (a character outside code page 1252, an unpaired surrogate in
// UTF-8).
std::optional<std::string> EncodeFileText(WideView text, EFileEncoding encoding);
