/*
 * Turns numbers into text and back with to_chars and from_chars, which ignore the locale. The
 * parsers add what from_chars does not do: skipping white space, accepting a plus sign, the 0x
 * prefix and a result for numbers out of range. ParseDouble takes the sign itself, cuts the text
 * with NumberPrefix, and calls OutOfRange only when from_chars reports a range error.
 */
#include "presets/TextForms.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace {

bool IsSpace(CadenzChar c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(CadenzChar c)
{
    return c >= '0' && c <= '9';
}

bool IsHexDigit(CadenzChar c)
{
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// The longest prefix that can belong to a number, as ASCII; anything else
// ends a number in every form we read.
std::string NumberPrefix(WideView text)
{
    std::string out;
    for (CadenzChar c : text) {
        // Tested before the narrowing cast, which would otherwise turn U+0131 into the digit '1'
        // (0x31).
        if (c > 0x7F)
            break;
        const char a = static_cast<char>(c);
        const bool alphanumeric =
            IsDigit(c) || (a >= 'a' && a <= 'z') || (a >= 'A' && a <= 'Z');
        // Letters, parentheses and the underscore are let through for "inf", "nan" and "nan(...)";
        // from_chars decides where the number really ends.
        if (!alphanumeric && a != '.' && a != '+' && a != '-' && a != '(' && a != ')' && a != '_')
            break;
        out += a;
    }
    return out;
}

// from_chars reports a range error without a value; strtod gives an
// infinity for a large magnitude and 0 for a tiny one. Decide which from
// the position of the first significant digit and the exponent.
double OutOfRange(const std::string& digits, bool hex)
{
    // Counts the digits before the point from the first nonzero one, or goes down by one for each
    // zero between the point and that digit: "123.4" gives 3, "0.001" gives -2.
    long long scale = 0;
    bool seenPoint = false;
    bool seenSignificant = false;
    size_t i = 0;
    for (; i < digits.size(); ++i) {
        const char c = digits[i];
        if (c == '.') {
            seenPoint = true;
            continue;
        }
        const bool digit = hex ? IsHexDigit(static_cast<CadenzChar>(c)) : IsDigit(c);
        if (!digit)
            break;
        if (c != '0')
            seenSignificant = true;
        if (seenSignificant && !seenPoint)
            ++scale;
        else if (!seenSignificant && seenPoint)
            --scale;
    }
    long long exponent = 0;
    // In hexadecimal, e is a digit and was counted above, so the exponent there starts at p.
    if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E' || digits[i] == 'p' ||
                              digits[i] == 'P')) {
        ++i;
        bool negative = false;
        if (i < digits.size() && (digits[i] == '+' || digits[i] == '-'))
            negative = digits[i++] == '-';
        for (; i < digits.size() && IsDigit(digits[i]); ++i) {
            // The cap keeps a very long exponent from overflowing; the remaining digits are still
            // stepped over.
            if (exponent < 1000000000)
                exponent = exponent * 10 + (digits[i] - '0');
        }
        if (negative)
            exponent = -exponent;
    }
    // A hexadecimal digit is worth four powers of two, hence the division by 4. "1e400" gives 1 +
    // 400, so infinity; "1e-400" gives 1 - 400, so 0.
    return scale + (hex ? exponent / 4 : exponent) > 0 ? std::numeric_limits<double>::infinity()
                                                       : 0.0;
}

}  // namespace

WideString FormatInteger(int32_t value)
{
    char buffer[16];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    // to_chars writes no terminator, so the length comes from the end pointer.
    return WidenAscii(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

// Digits after the sixth are lost in the text: 0.1234567 becomes "0.123457".
WideString FormatGeneral(double value)
{
    char buffer[64];
    const auto result =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    return WidenAscii(std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

int32_t ParseInteger(WideView text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t magnitude = 0;
    // The negative range reaches one further, so "-2147483648" is kept while "2147483648" becomes
    // 2147483647.
    const int64_t limit = negative ? 2147483648LL : 2147483647LL;
    for (; i < text.size() && IsDigit(text[i]); ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however long
        // the text is.
        if (magnitude > limit)
            magnitude = limit;
    }
    return static_cast<int32_t>(negative ? -magnitude : magnitude);
}

double ParseDouble(WideView text)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    const std::string body = NumberPrefix(text.substr(i));
    // A second sign is not part of the number.
    if (!body.empty() && (body[0] == '+' || body[0] == '-'))
        return 0.0;

    bool hex = false;
    size_t start = 0;
    // from_chars does not take the prefix, so it is skipped here: "0x1F" is parsed as "1F" and
    // gives 31. Without a digit after it, as in "0xg", the text is read as decimal and gives 0.
    if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X') &&
        (IsHexDigit(static_cast<CadenzChar>(body[2])) ||
         (body[2] == '.' && body.size() > 3 && IsHexDigit(static_cast<CadenzChar>(body[3]))))) {
        hex = true;
        start = 2;
    }
    double value = 0.0;
    const char* first = body.data() + start;
    const char* last = body.data() + body.size();
    const auto result = std::from_chars(first, last, value,
                                        hex ? std::chars_format::hex : std::chars_format::general);
    // No number at all is +0, as from wcstod, whatever sign came before.
    if (result.ec == std::errc::invalid_argument)
        return 0.0;
    if (result.ec == std::errc::result_out_of_range)
        value = OutOfRange(std::string(first, last), hex);
    // The sign goes on last, so it also reaches an infinity or a zero from OutOfRange.
    return negative ? -value : value;
}

float ParseFloat(WideView text)
{
    return static_cast<float>(ParseDouble(text));
}
