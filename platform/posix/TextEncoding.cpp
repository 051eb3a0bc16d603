#include "platform/posix/TextEncoding.h"

#include <algorithm>

namespace {

// Code page 1252 from 0x80 to 0x9F, as Windows maps it: the five bytes it
// leaves undefined stand for the control characters of the same number.
// The rest of the code page is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

std::string_view MarkOf(EFileEncoding encoding)
{
    switch (encoding) {
    case EFileEncoding::Utf8WithMark:
        return std::string_view("\xEF\xBB\xBF", 3);
    case EFileEncoding::Utf16Le:
        return std::string_view("\xFF\xFE", 2);
    case EFileEncoding::Utf16Be:
        return std::string_view("\xFE\xFF", 2);
    case EFileEncoding::Ansi:
    case EFileEncoding::Utf8:
        break;
    }
    return std::string_view();
}

WideString DecodeAnsi(std::string_view bytes)
{
    WideString text;
    text.reserve(bytes.size());
    for (char b : bytes) {
        const unsigned char u = static_cast<unsigned char>(b);
        text += static_cast<CadenzChar>(u >= 0x80 && u < 0xA0 ? kCp1252High[u - 0x80] : u);
    }
    return text;
}

// A character the code page lacks becomes '?'.
std::string EncodeAnsi(WideView text)
{
    std::string bytes;
    bytes.reserve(text.size());
    for (CadenzChar c : text) {
        const auto unit = static_cast<char16_t>(c);
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
            bytes += static_cast<char>(unit);
            continue;
        }
        const auto* found = std::find(std::begin(kCp1252High), std::end(kCp1252High), unit);
        bytes += found != std::end(kCp1252High)
                     ? static_cast<char>(0x80 + (found - std::begin(kCp1252High)))
                     : '?';
    }
    return bytes;
}

WideString DecodeUtf16(std::string_view bytes, bool bigEndian)
{
    WideString text;
    text.reserve(bytes.size() / 2);
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned first = static_cast<unsigned char>(bytes[i]);
        const unsigned second = static_cast<unsigned char>(bytes[i + 1]);
        text += static_cast<CadenzChar>(bigEndian ? (first << 8) | second : first | (second << 8));
    }
    return text;
}

std::string EncodeUtf16(WideView text, bool bigEndian)
{
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (CadenzChar c : text) {
        const auto unit = static_cast<char16_t>(c);
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? high : low;
        bytes += bigEndian ? low : high;
    }
    return bytes;
}

// The text after the mark.
WideString DecodeAs(std::string_view bytes, EFileEncoding encoding)
{
    switch (encoding) {
    case EFileEncoding::Ansi:
        return DecodeAnsi(bytes);
    case EFileEncoding::Utf8:
    case EFileEncoding::Utf8WithMark:
        return FromUtf8(bytes);
    case EFileEncoding::Utf16Le:
    case EFileEncoding::Utf16Be:
        break;
    }
    return DecodeUtf16(bytes, encoding == EFileEncoding::Utf16Be);
}

// Without the mark; what the encoding cannot hold is replaced.
std::string EncodeAs(WideView text, EFileEncoding encoding)
{
    switch (encoding) {
    case EFileEncoding::Ansi:
        return EncodeAnsi(text);
    case EFileEncoding::Utf8:
    case EFileEncoding::Utf8WithMark:
        return ToUtf8(text);
    case EFileEncoding::Utf16Le:
    case EFileEncoding::Utf16Be:
        break;
    }
    return EncodeUtf16(text, encoding == EFileEncoding::Utf16Be);
}

}  // namespace

CDecodedText DecodeFileText(std::string_view bytes)
{
    for (const EFileEncoding marked :
         {EFileEncoding::Utf8WithMark, EFileEncoding::Utf16Le, EFileEncoding::Utf16Be}) {
        const std::string_view mark = MarkOf(marked);
        if (bytes.substr(0, mark.size()) == mark)
            return {DecodeAs(bytes.substr(mark.size()), marked), marked};
    }
    // Without a mark the file is in the code page, as Windows reads it, even
    // when its bytes happen to be valid UTF-8: guessing from the content
    // would let a save elsewhere in the file change how the rest reads.
    return {DecodeAnsi(bytes), EFileEncoding::Ansi};
}

std::optional<std::string> EncodeFileText(WideView text, EFileEncoding encoding)
{
    std::string body = EncodeAs(text, encoding);
    if (DecodeAs(body, encoding) != text)
        return std::nullopt;
    return std::string(MarkOf(encoding)) + body;
}
