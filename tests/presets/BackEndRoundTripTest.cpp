// Every type word survives a save and a load in each of the three back ends.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "presets/PresetStore.h"
#include "presets/enXml.h"
#include "tests/presets/Scratch.h"

namespace {

// The same tests run once for each back end, and the kind decides which one of the profile path,
// registry key and tree node is not null. Save and Load pass all three on to the preset store, so
// that one argument selects where the values go. Names, type words and slots are matched by
// position, and a slot refers to the test's own variable, which Load therefore changes.
enum class Kind { Tree, Registry, Profile };

// GoogleTest makes this part of the test's name, so it may hold only letters, digits and
// underscores.
std::string KindName(const testing::TestParamInfo<Kind>& info)
{
    switch (info.param) {
    case Kind::Tree:
        return "Tree";
    case Kind::Registry:
        return "Registry";
    case Kind::Profile:
        return "Profile";
    }
    return "Unknown";
}

class RoundTripTest : public testing::TestWithParam<Kind> {
protected:
    int32_t Save(const CadenzChar* types, std::span<const CadenzChar* const> names,
                 std::span<const CPresetSlot> slots)
    {
        return SavePresetValues(Profile(), m_section.c_str(), Root(), Node(), names, types,
                                slots);
    }
    void Load(const CadenzChar* types, std::span<const CadenzChar* const> names,
              std::span<const CPresetSlot> slots)
    {
        LoadPresetValues(Profile(), m_section.c_str(), Root(), Node(), names, types, slots);
    }

private:
    const CadenzChar* Profile() const
    {
        return GetParam() == Kind::Profile ? m_profile.c_str() : nullptr;
    }
    CadenzKey Root() const { return GetParam() == Kind::Registry ? m_registry.Root() : nullptr; }
    enXml* Node() { return GetParam() == Kind::Tree ? &m_node : nullptr; }

    ScratchFolder m_folder;
    ScratchRegistry m_registry;
    enXml m_node;
    // Must stay declared after m_folder: members are initialized in declaration order, and this
    // one calls m_folder.File.
    WideString m_profile = m_folder.File("round-trip.ini");
    WideString m_section = CADENZ_TEXT("Presets\\Round Trip");
};

TEST_P(RoundTripTest, EveryTypeWord)
{
    const CadenzChar* names[] = {CADENZ_TEXT("U"), CADENZ_TEXT("D"), CADENZ_TEXT("I"),
                                 CADENZ_TEXT("F"), CADENZ_TEXT("Dbl"), CADENZ_TEXT("S"),
                                 CADENZ_TEXT("Gain")};
    const CadenzChar* types = CADENZ_TEXT("UINT DWORD INT FLOAT DOUBLE STRING LSS");
    // Values that the six-digit text forms carry exactly; text within the
    // ANSI code page that profile files use on Windows.
    uint32_t u = 4294967295u;
    // Above 2147483647, so a back end that goes through signed text must still bring back the same
    // 32 bits.
    uint32_t d = 3000000000u;
    int32_t i = -7;
    float f = 2.5f;
    double dbl = -0.125;
    WideString s = CADENZ_TEXT("C:\\Caf\u00e9 \u00d6l\\click.wav");
    uint8_t bytes[] = {0x00, 0xC8, 0xFF, 0x10};
    CByteBlock block{4, bytes};
    const CPresetSlot saved[] = {u, d, i, f, dbl, s, block};
    EXPECT_EQ(Save(types, names, saved), 1);

    // The targets start different from the saved values, so a slot that Load skipped would show.
    uint32_t u2 = 0, d2 = 0;
    int32_t i2 = 0;
    float f2 = 0;
    double dbl2 = 0;
    WideString s2;
    CByteBlock block2{0, nullptr};
    const CPresetSlot loaded[] = {u2, d2, i2, f2, dbl2, s2, block2};
    Load(types, names, loaded);
    EXPECT_EQ(u2, u);
    EXPECT_EQ(d2, d);
    EXPECT_EQ(i2, i);
    EXPECT_EQ(f2, f);
    EXPECT_EQ(dbl2, dbl);
    EXPECT_EQ(s2, s);
    // Both checks stop the test on failure, because memcmp reads four bytes through the pointer.
    ASSERT_EQ(block2.m_nSize, 4);
    ASSERT_NE(block2.m_pData, nullptr);
    EXPECT_EQ(std::memcmp(block2.m_pData, bytes, 4), 0);
    // Load puts an array made with new[] in the block, and the caller has to delete it. The saved
    // block points to a local array and must not be deleted.
    delete[] block2.m_pData;
}

TEST_P(RoundTripTest, EmptyValues)
{
    const CadenzChar* names[] = {CADENZ_TEXT("S"), CADENZ_TEXT("Gain")};
    WideString s;
    CByteBlock block{0, nullptr};
    const CPresetSlot saved[] = {s, block};
    EXPECT_EQ(Save(CADENZ_TEXT("STRING LSS"), names, saved), 1);

    WideString s2 = CADENZ_TEXT("not empty");
    // A stack array, so Load may replace the pointer but must not delete what it pointed to.
    uint8_t old[1] = {9};
    CByteBlock block2{1, old};
    const CPresetSlot loaded[] = {s2, block2};
    Load(CADENZ_TEXT("STRING LSS"), names, loaded);
    EXPECT_TRUE(s2.empty());
    EXPECT_EQ(block2.m_nSize, 0);
    // A count of 0 that was stored gives a new, empty array.
    EXPECT_NE(block2.m_pData, nullptr);
    EXPECT_NE(block2.m_pData, old);
    delete[] block2.m_pData;
}

TEST_P(RoundTripTest, DoubleKeepsSixSignificantDigitsThroughText)
{
    const CadenzChar* names[] = {CADENZ_TEXT("Dbl")};
    double value = 0.123456789;
    const CPresetSlot slots[] = {value};
    Save(CADENZ_TEXT("DOUBLE"), names, slots);
    // The slot array still refers to this variable, so clearing it proves that the next value came
    // from the store.
    value = 0;
    Load(CADENZ_TEXT("DOUBLE"), names, slots);
    // The registry keeps the 8 bytes; the text back ends keep six digits.
    EXPECT_EQ(value, GetParam() == Kind::Registry ? 0.123456789 : 0.123457);
}

INSTANTIATE_TEST_SUITE_P(PresetBackEnds, RoundTripTest,
                         testing::Values(Kind::Tree, Kind::Registry, Kind::Profile), KindName);

}  // namespace
