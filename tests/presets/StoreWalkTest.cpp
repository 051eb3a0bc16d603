// The walk over the type string and the choice of back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "presets/PresetStore.h"
#include "presets/TypeWalk.h"
#include "presets/enXml.h"
#include "tests/presets/Scratch.h"

namespace {

// Checks how a type string is split into words and paired with names and slots, and which back end
// a save or load then uses. The walk tests record each callback as a Visit and compare the list.
// The store tests go through an XML node, where each written value can be looked up as a child,
// and the last test tries the eight combinations of node, root key and profile path. Slots are
// bound to plain local variables, so a load's effect is read directly from those.
WideString W(const char* text)
{
    return WidenAscii(text);
}

// Keeps the slot's address instead of its value, so a test can tell which variable an entry was
// paired with even when values are equal.
struct Visit {
    EValueType type;
    WideString name;
    const void* slot;
};

// The accessor that does not fit a slot's kind returns null, so the first non-null pointer is the
// address of the bound variable. Bytes is what remains when the other four do not apply.
const void* AddressOf(const CPresetSlot& slot)
{
    if (slot.Integer() != nullptr)
        return slot.Integer();
    if (slot.String() != nullptr)
        return slot.String();
    if (slot.Float() != nullptr)
        return slot.Float();
    if (slot.Double() != nullptr)
        return slot.Double();
    return slot.Bytes();
}

class WalkTest : public ::testing::Test {
protected:
    std::vector<Visit> Walk(const WideString& typeString)
    {
        std::vector<Visit> visits;
        // Names and slots are passed as whole arrays, so the walk knows their lengths and can stop
        // at three.
        WalkTypeString(typeString.c_str(), names, slots,
                       [&](EValueType type, const WideString& name, const CPresetSlot& slot) {
                           visits.push_back({type, name, AddressOf(slot)});
                       });
        return visits;
    }

    WideString text;
    int32_t b = 0;
    int32_t c = 0;
    const CadenzChar* names[3] = {CADENZ_TEXT("First"), CADENZ_TEXT("Second"),
                                  CADENZ_TEXT("Third")};
    // Must stay below text, b and c: members are initialised in declaration order, and the slots
    // bind to those three.
    CPresetSlot slots[3] = {CPresetSlot(text), CPresetSlot(b), CPresetSlot(c)};
};

TEST_F(WalkTest, EmptyEntriesEndTheWalk)
{
    struct Case {
        const char* typeString;
        size_t entries;
    };
    // Words are separated by a single space, and an empty word ends the walk. A leading space
    // therefore gives no entries, and the doubled space in the third case stops after STRING,
    // leaving DWORD unvisited. Case does not matter.
    const Case cases[] = {
        {"", 0},
        {" STRING DWORD", 0},
        {"STRING  DWORD", 1},
        {"STRING ", 1},
        {"STRING DWORD INT", 3},
        {"string dword int", 3},
    };
    for (const Case& k : cases)
        EXPECT_EQ(Walk(W(k.typeString)).size(), k.entries) << '"' << k.typeString << '"';
}

// WORD is no known type, yet it is still visited and consumes Second and b. Were it skipped, INT
// would be paired with Second and b instead of Third and c.
TEST_F(WalkTest, UnknownWordUsesUpItsNameAndSlot)
{
    const std::vector<Visit> visits = Walk(W("STRING WORD INT"));
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[1].type, EValueType::Unknown);
    EXPECT_EQ(visits[1].name, W("Second"));
    EXPECT_EQ(visits[2].type, EValueType::Int);
    EXPECT_EQ(visits[2].name, W("Third"));
    EXPECT_EQ(visits[2].slot, &c);
}

TEST_F(WalkTest, StopsWhereNamesOrSlotsRunOut)
{
    // Five words against three names and three slots: the last two words are dropped without any
    // access past the arrays.
    EXPECT_EQ(Walk(W("INT INT INT INT INT")).size(), 3u);
}

TEST(PresetWalk, LongTypeStringIsCutAt1023Units)
{
    // 255 entries of "INT " fill 1020 units; "DWORD" then starts at 1020
    // and is cut to "DWO".
    WideString typeString;
    for (int i = 0; i < 255; ++i)
        typeString += CADENZ_TEXT("INT ");
    // Only 3 of the 1023 units are left after the INT entries, so the first DWORD is cut and the
    // second is never reached.
    typeString += CADENZ_TEXT("DWORD DWORD");
    // 300 names and slots are more than the 257 words, so only the length limit can end the walk
    // early.
    std::vector<int32_t> values(300, 0);
    // Builds one slot per element, each bound to its own integer. The values vector must not be
    // resized while the slots are in use.
    std::vector<CPresetSlot> slots(values.begin(), values.end());
    const std::vector<const CadenzChar*> names(300, CADENZ_TEXT("N"));
    std::vector<EValueType> types;
    WalkTypeString(typeString.c_str(), names, slots,
                   [&](EValueType type, const WideString&, const CPresetSlot&) {
                       types.push_back(type);
                   });
    // 255 whole INT entries plus the cut word make 256. Index 254 is the last INT and index 255 is
    // DWO, which matches no type.
    ASSERT_EQ(types.size(), 256u);
    EXPECT_EQ(types[254], EValueType::Int);
    EXPECT_EQ(types[255], EValueType::Unknown);
}

// Save and load through the tree, where every write is visible.
class StoreTest : public ::testing::Test {
protected:
    // The test framework builds a new fixture object for each test, so every test starts with an
    // empty node.
    enXml node;
};

TEST_F(StoreTest, WordsAndSlotsPairInOrder)
{
    WideString fileName = W("click.wav");
    uint32_t skipped = 77;
    int32_t modulation = 5;
    const CadenzChar* names[] = {CADENZ_TEXT("File"), CADENZ_TEXT("Skipped"),
                                 CADENZ_TEXT("Modulation")};
    const CPresetSlot slots[] = {fileName, skipped, modulation};
    // With path, section and root key null, the node is the only place to write to. The unknown
    // word in the middle does not make the save fail.
    EXPECT_EQ(SavePresetValues(nullptr, nullptr, nullptr, &node, names,
                               CADENZ_TEXT("string nothing int"), slots),
              1);
    ASSERT_NE(node.FindChild(W("File")), nullptr);
    EXPECT_EQ(node.FindChild(W("Skipped")), nullptr);
    ASSERT_NE(node.FindChild(W("Modulation")), nullptr);

    // Cleared so that the expected values below can only come from the load.
    fileName.clear();
    modulation = 0;
    LoadPresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT("STRING NOTHING INT"),
                     slots);
    EXPECT_EQ(fileName, W("click.wav"));
    EXPECT_EQ(modulation, 5);
    // An unknown word leaves its variable untouched in both directions.
    EXPECT_EQ(skipped, 77u);
}

TEST_F(StoreTest, EmptyTypeStringReadsAndWritesNothing)
{
    int32_t value = 9;
    const CadenzChar* names[] = {CADENZ_TEXT("Value")};
    const CPresetSlot slots[] = {value};
    // Having nothing to write counts as success, so the result is 1 and not 0.
    EXPECT_EQ(SavePresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT(""), slots),
              1);
    EXPECT_EQ(node.GetFirstChild(), nullptr);
    // Puts a matching value into the node, so that the unchanged 9 shows the type string, not a
    // missing value, kept the load from reading.
    node.SetValue(W("Value"), 3);
    LoadPresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT(""), slots);
    EXPECT_EQ(value, 9);
}

TEST_F(StoreTest, SlotOfAnotherKindIsLeftAlone)
{
    int32_t integer = 4;
    const CadenzChar* names[] = {CADENZ_TEXT("Gain")};
    const CPresetSlot slots[] = {integer};
    node.SetValue(W("Gain"), W("2.5"));
    // The word asks for a double but the slot holds an integer. The load must skip the entry
    // rather than convert 2.5 to 2.
    LoadPresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT("DOUBLE"), slots);
    EXPECT_EQ(integer, 4);
    // The same mismatch on saving: the stored 2.5 must not be replaced by 4 or by an empty text.
    SavePresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT("STRING"), slots);
    WideString text;
    EXPECT_TRUE(node.GetValue(W("Gain"), text));
    EXPECT_EQ(text, W("2.5"));
}

// Which of tree, registry and profile file a call uses, for every mix of
// the three arguments.
TEST(PresetBackEndChoice, NodeThenRootKeyThenProfilePath)
{
    enum Used { kNone, kTree, kRegistry, kProfile };
    struct Case {
        bool node;
        bool root;
        bool profile;
        Used used;
    };
    // Any row with a node uses the tree. Without one, a root key wins over a profile path, and the
    // path counts only when it is alone.
    const Case cases[] = {
        {false, false, false, kNone},    {false, false, true, kProfile},
        {false, true, false, kRegistry}, {false, true, true, kRegistry},
        {true, false, false, kTree},     {true, false, true, kTree},
        {true, true, false, kTree},      {true, true, true, kTree},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << "node " << k.node << " root " << k.root
                                        << " profile " << k.profile);
        // A new folder, registry and node for each row, so a value left by an earlier row cannot
        // pass for this one's.
        ScratchFolder folder;
        ScratchRegistry registry;
        enXml node;
        const WideString profile = folder.File("choice.ini");
        const WideString section = W("Choice");
        int32_t value = 42;
        const CadenzChar* names[] = {CADENZ_TEXT("Mode")};
        const CPresetSlot slots[] = {value};
        // Expects 1 in every row, including the one with no back end, where nothing is written.
        EXPECT_EQ(SavePresetValues(k.profile ? profile.c_str() : nullptr, section.c_str(),
                                   k.root ? registry.Root() : nullptr, k.node ? &node : nullptr,
                                   names, CADENZ_TEXT("INT"), slots),
                  1);
        // All three places are checked whether or not they were passed, which also catches a save
        // that writes to more than one.
        const bool inTree = node.FindChild(W("Mode")) != nullptr;
        const bool inRegistry =
            ReadStoredValue(registry.Root(), section, W("Mode")).has_value();
        const bool inProfile = std::filesystem::exists(folder.Sub("choice.ini"));
        EXPECT_EQ(inTree, k.used == kTree);
        EXPECT_EQ(inRegistry, k.used == kRegistry);
        EXPECT_EQ(inProfile, k.used == kProfile);

        // A load reads from the same place only.
        value = 0;
        LoadPresetValues(k.profile ? profile.c_str() : nullptr, section.c_str(),
                         k.root ? registry.Root() : nullptr, k.node ? &node : nullptr, names,
                         CADENZ_TEXT("INT"), slots);
        // Without a back end the load has no source, so the 0 set above remains.
        EXPECT_EQ(value, k.used == kNone ? 0 : 42);
    }
}

}  // namespace
