// The registry back end as other programs see its values.
#include <gtest/gtest.h>

#include <cstring>

#include "core/SettingsSchema.h"
#include "presets/PresetStore.h"
#include "tests/presets/SchemaValues.h"
#include "tests/presets/Scratch.h"
#include "tests/presets/TestText.h"

namespace {

// The values and their slots come from SchemaValues. gtest builds a new fixture for each test, so
// nothing a test stores or changes reaches the next one.
class RegistryTest : public testing::Test, protected SchemaValues {
protected:
    ScratchRegistry registry;
    const WideString section = CADENZ_TEXT("Software\\Cadenz\\Presets\\One");
};

TEST_F(RegistryTest, IntegersAreFourByteRegNoneValues)
{
    mode = 3;
    volume = 4294967295u;
    ASSERT_EQ(SavePresetValues(nullptr, section.c_str(), registry.Root(), nullptr, kPersistedNames,
                               PersistedTypeString(), slots),
              1);
    for (const char* name : {"ClickVolume", "Mode", "Preset", "PresetUse", "Quality",
                             "FreqModulation"}) {
        const auto value = ReadStoredValue(registry.Root(), section, W(name));
        // Stops the test here when the value is absent, since the next lines look inside it.
        ASSERT_TRUE(value.has_value()) << name;
        EXPECT_EQ(value->type, kRegNone) << name;
        EXPECT_EQ(value->bytes.size(), 4u) << name;
    }
    const auto stored = ReadStoredValue(registry.Root(), section, W("Mode"));
    // The low byte comes first, so 3 is stored as 3, 0, 0, 0.
    EXPECT_EQ(stored->bytes, (std::vector<uint8_t>{3, 0, 0, 0}));
    EXPECT_EQ(ReadStoredValue(registry.Root(), section, W("ClickVolume"))->bytes,
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST_F(RegistryTest, ValuesOfOtherProgramsAreReadWithoutATypeCheck)
{
    WriteStoredValue(registry.Root(), section, W("Mode"), kRegDword, {3, 0, 0, 0});
    // A value of another width: the slot takes what fits and no more.
    WriteStoredValue(registry.Root(), section, W("Preset"), kRegNone, {1, 2, 3, 4, 5, 6, 7, 8});
    // A mark to recognise. The stored value has eight bytes and the slot four, so 99 after the
    // load shows that the value was passed over whole and not cut to its first four bytes.
    preset = 99;
    LoadPresetValues(nullptr, section.c_str(), registry.Root(), nullptr,
                     kPersistedNames, PersistedTypeString(), slots);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(preset, 99);
    // Text written by others carries a terminator.
    WriteStoredValue(registry.Root(), section, W("ClickFileName"), 1,
                     {'a', 0, 'b', 0, 0, 0});
    LoadPresetValues(nullptr, section.c_str(), registry.Root(), nullptr,
                     kPersistedNames, PersistedTypeString(), slots);
    // The six bytes are three units, the last of them zero. The loaded text has to end after the
    // two letters and not carry the zero along.
    EXPECT_EQ(fileName, W("ab"));
}

TEST_F(RegistryTest, AbsentKeyLeavesTheLoadDefaults)
{
    // A text that no default would hold, so finding it again shows that the load left the slot
    // alone instead of clearing it.
    fileName = W("kept");
    LoadPresetValues(nullptr, CADENZ_TEXT("Software\\Cadenz\\Nothing"), registry.Root(), nullptr,
                     kPersistedNames, PersistedTypeString(), slots);
    EXPECT_EQ(fileName, W("kept"));
    EXPECT_EQ(volume, 32767u);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(preset, 0);
    EXPECT_EQ(presetUse, 0);
    EXPECT_EQ(quality, 32767u);
    EXPECT_EQ(freqModulation, 1);
}

TEST_F(RegistryTest, KeyThatCannotBeCreatedFailsTheSaveAndWritesNothing)
{
    // Create the store's tables first, so that a read-only view exists.
    ASSERT_EQ(SavePresetValues(nullptr, CADENZ_TEXT("Other"), registry.Root(), nullptr,
                               kPersistedNames, PersistedTypeString(), slots),
              1);
    const CadenzKey readOnly = registry.UnwritableRoot();
    ASSERT_NE(readOnly, nullptr);
    EXPECT_EQ(SavePresetValues(nullptr, section.c_str(), readOnly, nullptr, kPersistedNames,
                               PersistedTypeString(), slots),
              0);
    // Looked up through the writable root, so that a missing value says something about the store
    // and not about the limits of the read-only key.
    EXPECT_FALSE(ReadStoredValue(registry.Root(), section, W("Mode")).has_value());
}

TEST_F(RegistryTest, NamesAreFoundWhateverTheirCase)
{
    mode = 4;
    fileName = W("D:\\Sounds\\rim.wav");
    SavePresetValues(nullptr, section.c_str(), registry.Root(), nullptr,
                     kPersistedNames, PersistedTypeString(), slots);
    // Both values are reset, so the load has to bring them back; otherwise the checks would pass
    // on what the save left in memory.
    mode = 0;
    fileName.clear();
    // Names pair with types and slots by position, so the order stays that of kPersistedNames and
    // only the case differs. The section path below changes its case as well.
    const CadenzChar* upper[] = {
        CADENZ_TEXT("CLICKFILENAME"), CADENZ_TEXT("clickvolume"), CADENZ_TEXT("MODE"),
        CADENZ_TEXT("preset"),        CADENZ_TEXT("PRESETUSE"),   CADENZ_TEXT("quality"),
        CADENZ_TEXT("FREQMODULATION")};
    LoadPresetValues(nullptr, CADENZ_TEXT("SOFTWARE\\cadenz\\PRESETS\\one"), registry.Root(),
                     nullptr, upper, PersistedTypeString(), slots);
    EXPECT_EQ(mode, 4);
    EXPECT_EQ(fileName, W("D:\\Sounds\\rim.wav"));
}

TEST_F(RegistryTest, LongTextSurvives)
{
    // Far beyond the 1023 units a profile file gives back.
    fileName.assign(5000, CADENZ_TEXT('x'));
    // Two characters outside ASCII at the very end, 5002 units in all, so a cut or a narrowing of
    // the text would show.
    fileName += CADENZ_TEXT("\u00e9\u20ac");
    SavePresetValues(nullptr, section.c_str(), registry.Root(), nullptr,
                     kPersistedNames, PersistedTypeString(), slots);
    // Copied before the clear, because the load writes into the same fileName that the save read
    // from.
    const WideString expected = fileName;
    fileName.clear();
    LoadPresetValues(nullptr, section.c_str(), registry.Root(), nullptr,
                     kPersistedNames, PersistedTypeString(), slots);
    EXPECT_EQ(fileName, expected);
}

TEST_F(RegistryTest, ByteBlocksUseSizeAndDataValues)
{
    uint8_t data[] = {0xDE, 0xAD};
    CByteBlock block{2, data};
    const CadenzChar* names[] = {CADENZ_TEXT("Gain")};
    const CPresetSlot blockSlot[] = {block};
    SavePresetValues(nullptr, section.c_str(), registry.Root(), nullptr, names,
                     CADENZ_TEXT("LSS"), blockSlot);
    // Nothing is stored under the plain name: a block becomes two values, the count as four bytes
    // with the low one first, and the data as it is.
    EXPECT_FALSE(ReadStoredValue(registry.Root(), section, W("Gain")).has_value());
    EXPECT_EQ(ReadStoredValue(registry.Root(), section, W("SIZE_LSS_Gain"))->bytes,
              (std::vector<uint8_t>{2, 0, 0, 0}));
    EXPECT_EQ(ReadStoredValue(registry.Root(), section, W("DATA_LSS_Gain"))->bytes,
              (std::vector<uint8_t>{0xDE, 0xAD}));

    // A count without its data gives a zero-filled array of that count.
    WriteStoredValue(registry.Root(), section, W("SIZE_LSS_Hole"), kRegNone, {3, 0, 0, 0});
    CByteBlock hole{0, nullptr};
    const CadenzChar* holeNames[] = {CADENZ_TEXT("Hole"), CADENZ_TEXT("Missing")};
    // Starts with a count and a pointer, so the load has to reset both when neither value is
    // stored. The pointer leads to an array on the stack, which the load must not delete.
    CByteBlock missing{5, data};
    const CPresetSlot holeSlots[] = {hole, missing};
    LoadPresetValues(nullptr, section.c_str(), registry.Root(), nullptr, holeNames,
                     CADENZ_TEXT("LSS LSS"), holeSlots);
    // Ends the test on a wrong count, before the lines below index into the data.
    ASSERT_EQ(hole.m_nSize, 3);
    EXPECT_EQ(hole.m_pData[0], 0);
    EXPECT_EQ(hole.m_pData[2], 0);
    // The load allocated this array, and freeing it falls to the caller.
    delete[] hole.m_pData;
    EXPECT_EQ(missing.m_nSize, 0);
    EXPECT_EQ(missing.m_pData, nullptr);
}

}  // namespace
