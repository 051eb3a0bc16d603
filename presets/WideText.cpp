/*
 * Small text helpers that do not depend on the locale: comparing, trimming, and converting between
 * UTF-16, ASCII and UTF-8. The UTF-8 work is done by the functions of core/Utf16Text.h.
 */
#include "presets/WideText.h"

#include "core/Utf16Text.h"

namespace {

CadenzChar FoldAscii(CadenzChar c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<CadenzChar>(c - 'A' + 'a') : c;
}

}  // namespace

bool EqualNoCase(WideView a, WideView b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i]))
            return false;
    }
    return true;
}

WideString TextOf(const CadenzChar* text)
{
    return text != nullptr ? WideString(text) : WideString();
}

// The result points into the caller's text and is valid only as long as that is. For text of white
// space alone, first reaches last and the view is empty.
WideView TrimSpaces(WideView text)
{
    auto isSpace = [](CadenzChar c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    size_t first = 0;
    size_t last = text.size();
    while (first < last && isSpace(text[first]))
        ++first;
    while (last > first && isSpace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

WideString WidenAscii(std::string_view text)
{
    WideString out;
    out.reserve(text.size());
    // Plain char may be signed; without the unsigned step a byte 0xE9 would widen to 0xFFE9.
    for (char c : text)
        out += static_cast<CadenzChar>(static_cast<unsigned char>(c));
    return out;
}

// CadenzChar is a 16-bit unit on both builds.
std::string ToUtf8(WideView text)
{
    return Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()),
                                           text.size()));
}

WideString FromUtf8(std::string_view text)
{
    const std::u16string units = Utf8ToUtf16(text);
    return WideString(reinterpret_cast<const CadenzChar*>(units.data()), units.size());
}
