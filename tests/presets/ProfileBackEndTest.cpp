// The profile back end on this build's profile calls.
#include <gtest/gtest.h>


#include "core/SettingsSchema.h"
#include "presets/PresetStore.h"
#include "tests/presets/SchemaValues.h"
#include "tests/presets/Scratch.h"
#include "tests/presets/TestText.h"

namespace {

class ProfileTest : public testing::Test, protected SchemaValues {
protected:
    void Save(const CadenzChar* types, std::span<const CadenzChar* const> names,
              std::span<const CPresetSlot> slots)
    {
        EXPECT_EQ(SavePresetValues(path.c_str(), section.c_str(), nullptr, nullptr, names, types,
                                   slots),
                  1);
    }
    void Load(const CadenzChar* types, std::span<const CadenzChar* const> names,
              std::span<const CPresetSlot> slots)
    {
        LoadPresetValues(path.c_str(), section.c_str(), nullptr, nullptr, names, types, slots);
    }
    void SaveRecord() { Save(PersistedTypeString(), kPersistedNames, slots); }
    void LoadRecord() { Load(PersistedTypeString(), kPersistedNames, slots); }

    // Lines of the file, whatever its line ends.
    std::vector<std::string> Lines() const
    {
        const std::string bytes = ReadFileBytes(folder.Sub("preset.ini"));
        std::vector<std::string> lines;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\n', start);
            if (end == std::string::npos)
                end = bytes.size();
            std::string line = bytes.substr(start, end - start);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
            start = end + 1;
        }
        return lines;
    }
    void WriteFile(const std::string& text) const
    {
#ifdef _WIN32
        // The profile calls cache a file and trust its time stamp, which two
        // writes within one clock tick share: let go of the cached copy.
        WritePrivateProfileStringW(nullptr, nullptr, nullptr, path.c_str());
#endif
        WriteFileBytes(folder.Sub("preset.ini"), text);
    }

    ScratchFolder folder;
    WideString path = folder.File("preset.ini");
    WideString section = CADENZ_TEXT("Cadenz");
};

TEST_F(ProfileTest, KeysAreWrittenInOrderAsSignedDecimal)
{
    fileName = W("C:\\clicks\\a.wav");
    volume = 4294967295u;
    mode = 2;
    SaveRecord();
    EXPECT_EQ(Lines(), (std::vector<std::string>{
                           "[Cadenz]", "ClickFileName=C:\\clicks\\a.wav", "ClickVolume=-1",
                           "Mode=2", "Preset=0", "PresetUse=0", "Quality=32767",
                           "FreqModulation=1"}));
    volume = 0;
    LoadRecord();
    EXPECT_EQ(volume, 4294967295u);
}

TEST_F(ProfileTest, AbsentKeysKeepDefaultsAndAbsentTextBecomesEmpty)
{
    WriteFile("[Cadenz]\r\nMode=3\r\n");
    fileName = W("old");
    LoadRecord();
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(freqModulation, 1);
    EXPECT_EQ(volume, 32767u);
    EXPECT_TRUE(fileName.empty());

    // No file at all reads like a file without the keys.
    section = W("Missing");
    fileName = W("old");
    mode = 8;
    LoadRecord();
    EXPECT_EQ(mode, 8);
    EXPECT_TRUE(fileName.empty());
}

TEST_F(ProfileTest, OtherKeysAndSectionsAreLeftAloneAndKeysOverwrittenInPlace)
{
    WriteFile("[Other]\r\nMode=9\r\n\r\n[Cadenz]\r\nKeep=yes\r\nMode=7\r\n");
    mode = 1;
    SaveRecord();
    const std::vector<std::string> lines = Lines();
    std::vector<std::string> expected = {
        "[Other]",      "Mode=9",    "",          "[Cadenz]",        "Keep=yes",
        "Mode=1",       "ClickFileName=",         "ClickVolume=32767", "Preset=0",
        "PresetUse=0",  "Quality=32767",          "FreqModulation=1"};
#ifdef _WIN32
    // Wine's profile writer drops blank lines when it rewrites a file.
    expected.erase(expected.begin() + 2);
#endif
    EXPECT_EQ(lines, expected);
}

// Both builds write into a file in the encoding it came in, and leave what
// other programs keep there as it was.
TEST_F(ProfileTest, AFileKeepsItsEncoding)
{
    struct Case {
        const char* name;
        std::string file;
        // The saved file name's line in the file's encoding.
        std::string line;
    };
    const std::string utf8Other = "[Other]\r\nName=Caf\xC3\xA9\r\n";
    const std::string utf8Line = "ClickFileName=C:\\Jos\xC3\xA9\\click.wav\r\n";
    const Case cases[] = {
        {"code page 1252", "[Other]\r\nName=Caf\xE9 \x80 5\r\n",
         "ClickFileName=C:\\Jos\xE9\\click.wav\r\n"},
        // Without a mark both builds read UTF-8 as code page 1252, and write
        // the new line in it.
        {"UTF-8 without its mark", utf8Other, "ClickFileName=C:\\Jos\xE9\\click.wav\r\n"},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8Other, utf8Line},
        {"UTF-16LE", std::string("\xFF\xFE[\0O\0]\0\r\0\n\0N\0=\0\xE9\0\r\0\n\0", 22),
         std::string("=\0C\0:\0\\\0J\0o\0s\0\xE9\0\\\0c\0", 20)},
        {"UTF-16BE", std::string("\xFE\xFF\0[\0O\0]\0\r\0\n\0N\0=\0\xE9\0\r\0\n", 22),
         std::string("\0=\0C\0:\0\\\0J\0o\0s\0\xE9\0\\\0c", 20)},
    };
    for (const Case& c : cases) {
        WriteFile(c.file);
        fileName = CADENZ_TEXT("C:\\Jos\u00E9\\click.wav");
        SaveRecord();
        const std::string bytes = ReadFileBytes(folder.Sub("preset.ini"));
        EXPECT_EQ(bytes.substr(0, c.file.size()), c.file) << c.name;
        EXPECT_NE(bytes.find(c.line), std::string::npos) << c.name;
        fileName.clear();
        LoadRecord();
        EXPECT_EQ(fileName, CADENZ_TEXT("C:\\Jos\u00E9\\click.wav")) << c.name;
    }
}

TEST_F(ProfileTest, TextLimits)
{
    // 255 units are written and read back whole; more than 1023 are cut.
    struct Case {
        size_t written;
        size_t read;
    };
    for (const Case c : {Case{255, 255}, Case{1023, 1023}, Case{1500, 1023}}) {
        fileName.assign(c.written, CADENZ_TEXT('f'));
        SaveRecord();
        fileName.clear();
        LoadRecord();
        EXPECT_EQ(fileName, WideString(c.read, CADENZ_TEXT('f'))) << c.written;
    }
}

TEST_F(ProfileTest, FloatingTexts)
{
    float single = 0.1234567f;
    double wide = 7.0;
    const CadenzChar* names[] = {CADENZ_TEXT("F"), CADENZ_TEXT("D")};
    const CPresetSlot numbers[] = {single, wide};
    // Absent keys give back the slot's value through its six-digit text.
    Load(CADENZ_TEXT("FLOAT DOUBLE"), names, numbers);
    EXPECT_EQ(single, 0.123457f);
    EXPECT_EQ(wide, 7.0);

    struct Case {
        const char* text;
        float value;
    };
    for (const Case c : {Case{"2.5abc", 2.5f}, Case{"abc", 0.0f}, Case{"  -1e2", -100.0f}}) {
        WriteFile(std::string("[Cadenz]\r\nF=") + c.text + "\r\n");
        single = 9;
        Load(CADENZ_TEXT("FLOAT"), names, numbers);
        EXPECT_EQ(single, c.value) << c.text;
    }
    // Only the first 99 characters of a number text count.
    WriteFile("[Cadenz]\r\nD=" + std::string(98, '0') + "12\r\n");
    Load(CADENZ_TEXT("FLOAT DOUBLE"), names, numbers);
    EXPECT_EQ(wide, 1.0);
}

TEST_F(ProfileTest, ByteBlocks)
{
    uint8_t data[] = {0x00, 0xC8};
    CByteBlock block{2, data};
    CByteBlock empty{0, nullptr};
    const CadenzChar* names[] = {CADENZ_TEXT("Gain"), CADENZ_TEXT("Zero")};
    const CPresetSlot saved[] = {block, empty};
    Save(CADENZ_TEXT("LSS LSS"), names, saved);
    EXPECT_EQ(Lines(), (std::vector<std::string>{"[Cadenz]", "SIZE_LSS_Gain=2",
                                                 "DATA_LSS_Gain=00C8C8", "SIZE_LSS_Zero=0",
                                                 "DATA_LSS_Zero=00"}));

    CByteBlock gain{0, nullptr};
    CByteBlock zero{0, nullptr};
    const CPresetSlot loaded[] = {gain, zero};
    Load(CADENZ_TEXT("LSS LSS"), names, loaded);
    ASSERT_EQ(gain.m_nSize, 2);
    EXPECT_EQ(gain.m_pData[1], 0xC8);
    EXPECT_EQ(zero.m_nSize, 0);
    EXPECT_NE(zero.m_pData, nullptr);
    delete[] gain.m_pData;
    delete[] zero.m_pData;

    // A missing count gives an empty array; a refused structure (bad
    // checksum, wrong length) an array that is not written; counts out of
    // range an empty block.
    struct Case {
        const char* text;
        int32_t size;
    };
    const Case cases[] = {
        {"", 0},
        {"SIZE_LSS_Gain=2\r\nDATA_LSS_Gain=00C8C9\r\n", 2},
        {"SIZE_LSS_Gain=2\r\nDATA_LSS_Gain=00C8\r\n", 2},
#ifndef _WIN32
        // Wine's structure read takes a text longer than the count when its
        // checksum fits; which texts the platform refuses is its own affair.
        {"SIZE_LSS_Gain=2\r\nDATA_LSS_Gain=00C8C8C8\r\n", 2},
#endif
        {"SIZE_LSS_Gain=-1\r\nDATA_LSS_Gain=00\r\n", 0},
        {"SIZE_LSS_Gain=16777217\r\n", 0},
    };
    for (const Case& c : cases) {
        WriteFile(std::string("[Cadenz]\r\n") + c.text);
        Load(CADENZ_TEXT("LSS"), names, loaded);
        EXPECT_EQ(gain.m_nSize, c.size) << c.text;
        ASSERT_NE(gain.m_pData, nullptr) << c.text;
        for (int32_t i = 0; i < gain.m_nSize; ++i)
            EXPECT_EQ(gain.m_pData[i], 0) << c.text;
        delete[] gain.m_pData;
    }
    // Lower-case digits are accepted.
    WriteFile("[Cadenz]\r\nSIZE_LSS_Gain=2\r\nDATA_LSS_Gain=0ac8d2\r\n");
    Load(CADENZ_TEXT("LSS"), names, loaded);
    ASSERT_EQ(gain.m_nSize, 2);
    EXPECT_EQ(gain.m_pData[0], 0x0A);
    delete[] gain.m_pData;
}

TEST_F(ProfileTest, TextWithALineBreakCannotAddKeys)
{
    fileName = W("a.wav\r\nMode=5\r\n[Evil]");
    mode = 1;
    SaveRecord();
    fileName.clear();
    mode = 0;
    LoadRecord();
    EXPECT_EQ(fileName, W("a.wav"));
    EXPECT_EQ(mode, 1);
    for (const std::string& line : Lines())
        EXPECT_NE(line, "[Evil]");
}

TEST_F(ProfileTest, NamesIgnoreCase)
{
    WriteFile("[CADENZ]\r\nmode=6\r\n");
    LoadRecord();
    EXPECT_EQ(mode, 6);
    mode = 2;
    SaveRecord();
    const std::vector<std::string> lines = Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[CADENZ]");
    EXPECT_EQ(lines[1], "mode=2");
}

}  // namespace
