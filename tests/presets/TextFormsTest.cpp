// Number texts, hexadecimal bytes and name comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "presets/HexBytes.h"
#include "presets/TextForms.h"
#include "presets/TypeWalk.h"

namespace {

// Tests the conversions that the text-based preset forms rest on: numbers to and from text, bytes
// to and from hexadecimal, name and type-word comparison, and UTF-8 to and from wide text. Most
// tests run a table of inputs through one function and print the failing input. The functions are
// called directly with no shared state, so the tests do not depend on order.
WideString W(const char* text)
{
    return WidenAscii(text);
}

TEST(PresetTextForms, IntegersPrintAsSignedDecimal)
{
    EXPECT_EQ(FormatInteger(0), W("0"));
    EXPECT_EQ(FormatInteger(32767), W("32767"));
    EXPECT_EQ(FormatInteger(-12), W("-12"));
    // An unsigned value held in a signed slot prints by its bit pattern: all 32 bits set reads as
    // -1.
    EXPECT_EQ(FormatInteger(static_cast<int32_t>(4294967295u)), W("-1"));
    // The minimum has no positive counterpart in 32 bits, so formatting by negating first would
    // overflow here.
    EXPECT_EQ(FormatInteger(std::numeric_limits<int32_t>::min()), W("-2147483648"));
}

TEST(PresetTextForms, GeneralFormatKeepsSixSignificantDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // The rules are those of printf's %g: trailing zeros go, and exponent form is used below 1e-4
    // or from 1e6 on. So 0.0001 and 100000 stay plain, while 1e-5 and 1234567 do not.
    const Case cases[] = {
        {0.123456789, "0.123457"}, {32767.5, "32767.5"}, {1.0, "1"},       {2.5, "2.5"},
        {1e-5, "1e-05"},           {1234567.0, "1.23457e+06"}, {-0.5, "-0.5"}, {0.0, "0"},
        {100000.0, "100000"},      {0.0001, "0.0001"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatGeneral(c.value), W(c.text)) << c.value;
}

TEST(PresetTextForms, IntegerParsingFollowsWcstol)
{
    struct Case {
        const char* text;
        int32_t value;
    };
    // Leading white space and one sign are accepted, then decimal digits up to the first other
    // character. No digits gives 0, as in "- 5", where a space follows the sign. Out-of-range
    // numbers are clamped, not wrapped. The base is fixed at ten: 0x10 stops at the x, and 0012 is
    // 12, not octal.
    const Case cases[] = {
        {" -12abc", -12},          {"abc", 0},         {"", 0},
        {"2147483647", 2147483647}, {"2147483648", 2147483647},
        {"99999999999999999999", 2147483647},          {"-2147483648", INT32_MIN},
        {"-2147483649", INT32_MIN}, {"\t\n+7", 7},     {"0x10", 0},
        {"- 5", 0},                 {"0012", 12},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseInteger(W(c.text)), c.value) << c.text;
}

TEST(PresetTextForms, FloatingParsingFollowsWcstod)
{
    struct Case {
        const char* text;
        double value;
    };
    // Hexadecimal floats are accepted, so 0x1p3 is 1 times 2 to the power 3, or 8. A number too
    // small for a double becomes 0.
    const Case cases[] = {
        {"2.5abc", 2.5},  {"abc", 0.0},   {"", 0.0},     {"  -1.5e3x", -1500.0},
        {".5", 0.5},      {"+3", 3.0},    {"0x1p3", 8.0}, {"1e-400", 0.0},
        {"0.123457", 0.123457}, {"--1", 0.0}, {"5.", 5.0},
        // A sign with no number after it is still +0; a signed zero is -0.
        {"-", 0.0},       {" -abc", 0.0}, {"-.", 0.0},   {"-0", -0.0},
    };
    for (const Case& c : cases) {
        const double value = ParseDouble(W(c.text));
        EXPECT_EQ(value, c.value) << c.text;
        // 0.0 and -0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value)) << c.text;
    }
    EXPECT_EQ(ParseDouble(W("1e400")), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseDouble(W("-1e400")), -std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so it cannot be a row in the table above.
    EXPECT_TRUE(std::isnan(ParseDouble(W("nan"))));
    EXPECT_EQ(ParseFloat(W("0.1")), 0.1f);
}

TEST(PresetHexBytes, EncodesUpperCaseHighHalfFirst)
{
    const uint8_t bytes[] = {0x00, 0xC8, 0x0A, 0xFF};
    // The count decides how much is encoded, not the array: two bytes give four digits, and 0xC8
    // becomes C, then 8.
    EXPECT_EQ(EncodeHex(bytes, 2), W("00C8"));
    EXPECT_EQ(EncodeHex(bytes, 4), W("00C80AFF"));
    EXPECT_EQ(EncodeHex(bytes, 0), W(""));
    // A negative count is treated like zero.
    EXPECT_EQ(EncodeHex(bytes, -3), W(""));
}

TEST(PresetHexBytes, DecodesWithinCapacity)
{
    struct Case {
        const char* text;
        int32_t capacity;
        std::vector<uint8_t> bytes;
    };
    // Two digits make one byte, so the odd C in ABC is dropped, and capacity limits the bytes
    // written, with zero or less writing none. For the non-digits, G is 71, and 71 - 55 = 16 gives
    // 0; a space is 32, and 32 - 55 = -23 gives 9, hence 0x91.
    const Case cases[] = {
        {"0aFf", 4, {0x0A, 0xFF}},
        {"ABC", 2, {0xAB}},
        {"ABCDEF", 2, {0xAB, 0xCD}},
        {"ABCDEF", 0, {}},
        {"ABCDEF", -1, {}},
        {"", 4, {}},
        // Characters that are not digits count as (c - 55) modulo 16.
        {"G0", 1, {0x00}},
        {" 1", 1, {0x91}},
    };
    for (const Case& c : cases) {
        // The buffer is longer than any expected result, so there is always a filler byte after
        // the decoded ones to check.
        std::vector<uint8_t> out(8, 0x5A);
        const int32_t n = DecodeHex(W(c.text), out.data(), c.capacity);
        ASSERT_EQ(n, static_cast<int32_t>(c.bytes.size())) << c.text;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            EXPECT_EQ(out[i], c.bytes[i]) << c.text << " byte " << i;
        // Bytes past the decoded ones stay as they were.
        EXPECT_EQ(out[c.bytes.size()], 0x5A) << c.text;
    }
}

TEST(PresetNames, CaseFoldsOnlyAsciiLetters)
{
    EXPECT_TRUE(EqualNoCase(W("Mode"), W("MODE")));
    EXPECT_TRUE(EqualNoCase(W("value"), W("Value")));
    EXPECT_FALSE(EqualNoCase(W("Mode"), W("Mod")));
    // These two differ only in bit 0x20, just like an upper and lower case letter, so folding by
    // that bit alone would wrongly match them.
    EXPECT_FALSE(EqualNoCase(W("["), W("{")));
    const CadenzChar upper[] = {0xC4, 0};  // Ä
    const CadenzChar lower[] = {0xE4, 0};  // ä
    // 0xC4 and 0xE4 are also 0x20 apart, but lie outside ASCII and stay distinct.
    EXPECT_FALSE(EqualNoCase(upper, lower));
}

TEST(PresetNames, TypeWordsIgnoreCase)
{
    EXPECT_EQ(TypeOfWord(W("dword")), EValueType::Dword);
    EXPECT_EQ(TypeOfWord(W("String")), EValueType::String);
    EXPECT_EQ(TypeOfWord(W("lss")), EValueType::Lss);
    // The whole word has to match; beginning with INT is not enough.
    EXPECT_EQ(TypeOfWord(W("INTEGER")), EValueType::Unknown);
    EXPECT_EQ(TypeOfWord(W("")), EValueType::Unknown);
}

TEST(PresetText, Utf8RoundTripsAndRepairsMalformedInput)
{
    // Covers UTF-8 sequences of one, two, three and four bytes. The last two units are a surrogate
    // pair and must become a single four-byte sequence, not two of three bytes.
    const CadenzChar text[] = {'a', 0xE9, 0x20AC, 0xD83D, 0xDE00, 0};
    EXPECT_EQ(ToUtf8(text), "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(FromUtf8(ToUtf8(text)), WideString(text));
    const CadenzChar lone[] = {'x', 0xD800, 0};
    // A high surrogate without its partner becomes U+FFFD, which is EF BF BD in UTF-8.
    EXPECT_EQ(ToUtf8(lone), "x\xEF\xBF\xBD");
    const CadenzChar replaced[] = {'x', 0xFFFD, 'y', 0};
    // 0xC0 cannot occur in valid UTF-8. It alone is replaced, and the y after it must not be
    // swallowed as a continuation byte.
    EXPECT_EQ(FromUtf8("x\xC0y"), WideString(replaced));
}

}  // namespace
