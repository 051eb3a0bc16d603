// Our profile-file reader and writer: the lines and lookups of a document.
#include <gtest/gtest.h>

#include "platform/posix/IniDocument.h"
#include "platform/posix/ProfileFile.h"
#include "platform/posix/TextEncoding.h"
#include "tests/presets/TestText.h"

namespace {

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
    const Case cases[] = {
        {"Key", "spaced value"}, {"KEY", "spaced value"}, {"Quoted", "a b"}, {"Single", "x"},
        {"Odd", "\"x'"},         {"Empty", ""},           {"Bare", ""},      {"Dup", "first"},
    };
    for (const Case& c : cases) {
        const auto value = document.Find(W("main"), W(c.key));
        ASSERT_TRUE(value.has_value()) << c.key;
        EXPECT_EQ(*value, W(c.value)) << c.key;
    }
    EXPECT_FALSE(document.Find(W("Main"), W(";Comment")).has_value());
    EXPECT_FALSE(document.Find(W("Main"), W("top")).has_value());
    EXPECT_FALSE(document.Find(W("Missing"), W("Key")).has_value());
    EXPECT_EQ(*document.Find(W("Next"), W("Key")), W("other"));
}

TEST(PresetIniDocument, SetChangesOnlyWhatItNames)
{
    CIniDocument document(W("; notes\r\n[A]\r\nx=1\r\n\r\n[B]\r\ny=2\r\n"));
    document.Set(W("a"), W("X"), W("10"));
    document.Set(W("A"), W("z"), W("3"));
    document.Set(W("C"), W("w"), W("4"));
    EXPECT_EQ(document.Text(),
              W("; notes\r\n[A]\r\nx=10\r\nz=3\r\n\r\n[B]\r\ny=2\r\n\r\n[C]\r\nw=4\r\n"));

    CIniDocument empty;
    empty.Set(W("S"), W("k"), W("v"));
    EXPECT_EQ(empty.Text(), W("[S]\r\nk=v\r\n"));
}

TEST(PresetProfileFile, IntegersParseAsTheWin32CallDoes)
{
    struct Case {
        const char* text;
        uint32_t value;
    };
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
    EXPECT_EQ(CProfileFile::EncodeStruct(fiveBytes, 5), W("DEADBEEF0139"));
    EXPECT_EQ(CProfileFile::EncodeStruct(twoBytes, 0), W("00"));
}

TEST(PresetTextEncoding, FilesDecodeByTheirEncoding)
{
    const CadenzChar cafe[] = {'C', 'a', 'f', 0xE9, 0x20AC, 0};
    struct Case {
        std::string bytes;
        EFileEncoding encoding;
    };
    const Case cases[] = {
        {"Caf\xC3\xA9\xE2\x82\xAC", EFileEncoding::Utf8},
        {"\xEF\xBB\xBF" "Caf\xC3\xA9\xE2\x82\xAC", EFileEncoding::Utf8},
        // Files written on Windows in code page 1252.
        {"Caf\xE9\x80", EFileEncoding::Utf8},
        {std::string("\xFF\xFE" "C\0a\0f\0\xE9\0\xAC\x20", 12), EFileEncoding::Utf16Le},
    };
    for (const Case& c : cases) {
        const CDecodedText decoded = DecodeFileText(c.bytes);
        EXPECT_EQ(decoded.text, WideString(cafe));
        EXPECT_EQ(decoded.encoding, c.encoding);
    }
    EXPECT_EQ(EncodeFileText(cafe, EFileEncoding::Utf16Le),
              std::string("\xFF\xFE" "C\0a\0f\0\xE9\0\xAC\x20", 12));
}

}  // namespace
