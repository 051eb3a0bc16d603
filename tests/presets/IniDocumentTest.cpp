// Our profile-file reader and writer: the lines and lookups of a document.
#include <gtest/gtest.h>

#include <optional>

#include "platform/posix/IniDocument.h"
#include "platform/posix/ProfileFile.h"
#include "platform/posix/TextEncoding.h"
#include "tests/presets/TestText.h"

namespace {

// These tests work on text in memory and open no file. CIniDocument parses text into lines that
// Find searches and Set edits, and Text gives the whole document back with untouched lines
// unchanged. The static helpers of CProfileFile turn profile text into integers and bytes into
// checked hex. DecodeFileText and EncodeFileText are tested as a pair: the encoding that decoding
// reports is what encoding needs to reproduce the same bytes.
TEST(PresetIniDocument, FindTrimsAndStripsOnePairOfQuotes)
{
    const CIniDocument document(
        W("top=1\n[Main]\r\n  Key  =  spaced value  \r\nQuoted=\"a b\"\r\nSingle='x'\r\n"
          "Odd=\"x'\r\nEmpty=\r\nBare\r\n;Comment=no\r\nDup=first\r\nDup=second\r\n"
          "[Next]\r\nKey=other\r\n"));
    struct Case {
        const char* key;
        const char* value;
    };
    // Quotes go only as a matching pair, so the mixed pair of Odd stays. A line without an equals
    // sign is found as a key with empty text, and the first of two equal keys wins.
    const Case cases[] = {
        {"Key", "spaced value"}, {"KEY", "spaced value"}, {"Quoted", "a b"}, {"Single", "x"},
        {"Odd", "\"x'"},         {"Empty", ""},           {"Bare", ""},      {"Dup", "first"},
    };
    for (const Case& c : cases) {
        // The section is written [Main] in the text, so this lookup also shows that section names
        // ignore case.
        const auto value = document.Find(W("main"), W(c.key));
        // Stops on a miss, since the next line dereferences the optional.
        ASSERT_TRUE(value.has_value()) << c.key;
        EXPECT_EQ(*value, W(c.value)) << c.key;
    }
    EXPECT_FALSE(document.Find(W("Main"), W(";Comment")).has_value());
    // A key above the first section header belongs to no section.
    EXPECT_FALSE(document.Find(W("Main"), W("top")).has_value());
    EXPECT_FALSE(document.Find(W("Missing"), W("Key")).has_value());
    EXPECT_EQ(*document.Find(W("Next"), W("Key")), W("other"));
}

TEST(PresetIniDocument, SetChangesOnlyWhatItNames)
{
    CIniDocument document(W("; notes\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"));
    // Matches without regard to case and keeps the spelling already there: x=1 becomes x=10, not
    // X=10.
    document.Set(W("a"), W("X"), W("10"));
    // A new key goes behind the section's last line that is not blank, so the gap before [B]
    // stays. A new section goes to the end, after a blank line.
    document.Set(W("A"), W("z"), W("3"));
    document.Set(W("C"), W("w"), W("4"));
    EXPECT_EQ(document.Text(),
              W("; notes\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n"));

    CIniDocument empty;
    // With no line to copy an end from, CRLF is used, and no blank line comes before the first
    // section.
    empty.Set(W("S"), W("k"), W("v"));
    EXPECT_EQ(empty.Text(), W("[S]\r\nk=v\r\n"));
}

TEST(PresetProfileFile, IntegersParseAsTheWin32CallDoes)
{
    struct Case {
        const char* text;
        uint32_t value;
    };
    // Results wrap to 32 bits: -12 gives 4294967296 - 12 = 4294967284, and 4294967297 gives 1.
    // Parsing stops at the first character that does not fit, so 12abc is 12 and abc is 0.
    const Case cases[] = {
        {"-12", 4294967284u}, {"12abc", 12},  {"0x10", 16}, {"  42", 42},
        {"abc", 0},           {"0b101", 5},   {"0o17", 15}, {"4294967297", 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CProfileFile::ParseProfileInteger(W(c.text)), c.value) << c.text;
}

TEST(PresetProfileFile, StructEncodingIsHexPlusChecksum)
{
    const uint8_t twoBytes[] = {0x00, 0xC8};
    const uint8_t fiveBytes[] = {0xDE, 0xAD, 0xBE, 0xEF, 0x01};
    EXPECT_EQ(CProfileFile::EncodeStruct(twoBytes, 2), W("00C8C8"));
    // The last two digits are the low byte of the sum: DE + AD + BE + EF + 01 is 339 in hex, which
    // leaves 39. No bytes at all sum to 00.
    EXPECT_EQ(CProfileFile::EncodeStruct(fiveBytes, 5), W("DEADBEEF0139"));
    EXPECT_EQ(CProfileFile::EncodeStruct(twoBytes, 0), W("00"));
}

TEST(PresetTextEncoding, FilesDecodeByTheirEncodingAndEncodeBackToTheSameBytes)
{
    const CadenzChar cafe[] = {'C', 'a', 'f', 0xE9, 0x20AC, 0};
    struct Case {
        // The UTF-16 cases give an explicit length because their bytes contain zeros. A literal is
        // split after a mark where the next letters would otherwise be read as part of the hex
        // escape.
        std::string bytes;
        EFileEncoding encoding;
        WideString text;
    };
    const Case cases[] = {
        // Without a mark even valid UTF-8 is the code page, as Windows reads it.
        {"Caf\xC3\xA9\xE2\x82\xAC", EFileEncoding::Ansi,
         WideString(CADENZ_TEXT("Caf\u00C3\u00A9\u00E2\u201A\u00AC"))},
        {"\xEF\xBB\xBF" "Caf\xC3\xA9\xE2\x82\xAC", EFileEncoding::Utf8WithMark, cafe},
        // Files written on Windows in code page 1252.
        {"Caf\xE9\x80", EFileEncoding::Ansi, cafe},
        {std::string("\xFF\xFE" "C\0a\0f\0\xE9\0\xAC\x20", 12), EFileEncoding::Utf16Le, cafe},
        {std::string("\xFE\xFF" "\0C\0a\0f\0\xE9\x20\xAC", 12), EFileEncoding::Utf16Be, cafe},
        // Plain ASCII reads the same in both; the code page is what Windows takes.
        {"[S]\r\n", EFileEncoding::Ansi, W("[S]\r\n")},
        {"", EFileEncoding::Ansi, W("")},
        // The bytes code page 1252 leaves undefined, as Windows maps them.
        {"\x81\x8D\x8F\x90\x9D", EFileEncoding::Ansi,
         WideString{CadenzChar(0x81), CadenzChar(0x8D), CadenzChar(0x8F), CadenzChar(0x90),
                    CadenzChar(0x9D)}},
        // Overlong, cut short and surrogate sequences are not UTF-8.
        {"\xC0\xAF\xE9", EFileEncoding::Ansi,
         WideString{CadenzChar(0xC0), CadenzChar(0xAF), CadenzChar(0xE9)}},
        {"\xC3", EFileEncoding::Ansi, WideString{CadenzChar(0xC3)}},
        {"\xED\xA0\x80", EFileEncoding::Ansi,
         WideString{CadenzChar(0xED), CadenzChar(0xA0), CadenzChar(0x20AC)}},
    };
    for (const Case& c : cases) {
        const CDecodedText decoded = DecodeFileText(c.bytes);
        EXPECT_EQ(decoded.text, c.text) << c.bytes;
        EXPECT_EQ(decoded.encoding, c.encoding) << c.bytes;
        // The text holds no byte order mark, so the encoding value alone has to bring it back.
        EXPECT_EQ(EncodeFileText(decoded.text, decoded.encoding), c.bytes) << c.bytes;
    }
}

TEST(PresetTextEncoding, TextAnEncodingCannotHoldIsRefused)
{
    const CadenzChar check[] = {'x', 0x2713, 0};
    // Half of a surrogate pair: UTF-8 has no form for it, while UTF-16 writes the unit as it is,
    // 00 D8 in little-endian order.
    const CadenzChar lone[] = {'x', 0xD800, 0};
    struct Case {
        const CadenzChar* text;
        EFileEncoding encoding;
        // No value means that the encoder refuses the text instead of writing a substitute
        // character.
        std::optional<std::string> bytes;
    };
    const Case cases[] = {
        {check, EFileEncoding::Ansi, std::nullopt},
        {check, EFileEncoding::Utf8, "x\xE2\x9C\x93"},
        {lone, EFileEncoding::Utf8, std::nullopt},
        {lone, EFileEncoding::Utf8WithMark, std::nullopt},
        {lone, EFileEncoding::Utf16Le, std::string("\xFF\xFEx\0\0\xD8", 6)},
        {lone, EFileEncoding::Utf16Be, std::string("\xFE\xFF\0x\xD8\0", 6)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EncodeFileText(c.text, c.encoding), c.bytes) << static_cast<int>(c.encoding);
}

TEST(PresetIniDocument, EveryLineKeepsItsLineEnd)
{
    // Added lines take the first line's end; a last line without one gets
    // it when a line follows.
    CIniDocument document(W("a=1\n[S]\r\nk=v\nlast"));
    // The changed line keeps its own end, and [S] keeps its CRLF although the first line ends in
    // LF.
    document.Set(W("S"), W("k"), W("w"));
    document.Set(W("S"), W("new"), W("x"));
    EXPECT_EQ(document.Text(), W("a=1\n[S]\r\nk=w\nlast\nnew=x\n"));

    // Mixed ends, a line of blanks and a lone CR at the end must all come back unit for unit.
    const WideString untouched = W("[A]\nx=1\r\n\r\n  \n[B]\ny=2\r");
    EXPECT_EQ(CIniDocument(untouched).Text(), untouched);
}

}  // namespace
