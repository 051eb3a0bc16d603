/*
 * Turns bytes into hexadecimal text and back. Decoding rejects nothing: every unit yields some
 * half byte, so a caller that needs valid digits must check the text itself.
 */
#include "presets/HexBytes.h"

#include <algorithm>

namespace {

// For 'a', 97 - 55 = 42, and the mask leaves 10, the same as for 'A'; 'G' gives 16 and so 0.
unsigned HalfValue(CadenzChar c)
{
    const int unit = static_cast<int>(static_cast<char16_t>(c));
    if (unit - '0' >= 0 && unit - '0' <= 9)
        return static_cast<unsigned>(unit - '0');
    // Two's complement masking is the mathematical modulo 16.
    return static_cast<unsigned>(unit - 55) & 15u;
}

CadenzChar HalfDigit(unsigned h)
{
    return static_cast<CadenzChar>(h < 10 ? '0' + h : 'A' + (h - 10));
}

}  // namespace

WideString EncodeHex(const uint8_t* bytes, int32_t count)
{
    WideString text;
    if (count <= 0)
        return text;
    text.reserve(static_cast<size_t>(count) * 2);
    for (int32_t i = 0; i < count; ++i) {
        text += HalfDigit(bytes[i] >> 4);
        text += HalfDigit(bytes[i] & 15u);
    }
    return text;
}

int32_t DecodeHex(WideView text, uint8_t* bytes, int32_t capacity)
{
    const int64_t pairs = static_cast<int64_t>(text.size() / 2);
    // The smaller of text and buffer decides: "ABC" holds one pair, and a negative capacity
    // decodes nothing.
    const int64_t n = std::min<int64_t>(pairs, capacity);
    if (n <= 0)
        return 0;
    for (int64_t i = 0; i < n; ++i) {
        const unsigned high = HalfValue(text[static_cast<size_t>(2 * i)]);
        const unsigned low = HalfValue(text[static_cast<size_t>(2 * i + 1)]);
        bytes[i] = static_cast<uint8_t>((high * 16 + low) & 0xFFu);
    }
    return static_cast<int32_t>(n);
}
