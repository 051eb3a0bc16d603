// The preset tree classes and the tree back end.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/SettingsSchema.h"
#include "presets/PresetStore.h"
#include "presets/enXml.h"
#include "tests/presets/TestText.h"

namespace {

// Collects the names in chain order, so a comparison with its result checks the order of the
// children as well as which ones are there. The downcast holds because each child these tests add
// is an enXml or derives from it.
std::vector<WideString> ChildNames(const enXml& node)
{
    std::vector<WideString> names;
    for (coTree* child = node.GetFirstChild(); child != nullptr; child = child->GetNextSibling())
        names.push_back(static_cast<enXml*>(child)->GetName());
    return names;
}

// Every link of the chain agrees with the first, last and parent links.
void ExpectConsistent(const coTree& parent)
{
    // Stays null when there are no children, so an empty parent passes only if its last link is
    // null too.
    const coTree* last = nullptr;
    for (coTree* child = parent.GetFirstChild(); child != nullptr;
         child = child->GetNextSibling()) {
        EXPECT_EQ(child->GetParent(), &parent);
        last = child;
    }
    EXPECT_EQ(parent.GetLastChild(), last);
}

// Grows one root step by step: A, C, then B after A, D after the last child, E after a node that
// is no child, and finally S taken from another tree. Nodes made with new are never deleted here,
// because the root they are inserted into destroys them along with itself.
TEST(PresetTree, InsertChildPlacesAndMovesNodes)
{
    enXml root;
    enXml* a = root.CreateChild(W("A"));
    enXml* c = root.CreateChild(W("C"));
    auto* b = new enXml(W("B"));
    root.InsertChild(b, a);
    EXPECT_EQ(ChildNames(root), (std::vector<WideString>{W("A"), W("B"), W("C")}));
    auto* d = new enXml(W("D"));
    root.InsertChild(d, c);
    // Inserting after C, the last child, has to move the parent's last link to the new node as
    // well.
    EXPECT_EQ(root.GetLastChild(), d);

    // An "after" node that is not a child appends.
    enXml other;
    enXml* stranger = other.CreateChild(W("S"));
    root.InsertChild(new enXml(W("E")), stranger);
    EXPECT_EQ(ChildNames(root), (std::vector<WideString>{W("A"), W("B"), W("C"), W("D"),
                                                          W("E")}));

    // A child of another node moves.
    root.InsertChild(stranger, a);
    // S was the only child of the other node, so its move has to clear both end links there. A
    // stale one would leave two trees claiming the same node.
    EXPECT_EQ(other.GetFirstChild(), nullptr);
    EXPECT_EQ(other.GetLastChild(), nullptr);
    EXPECT_EQ(ChildNames(root), (std::vector<WideString>{W("A"), W("S"), W("B"), W("C"),
                                                          W("D"), W("E")}));
    ExpectConsistent(root);
    // A null child is ignored: the six names are still there.
    root.InsertChild(nullptr, nullptr);
    EXPECT_EQ(ChildNames(root).size(), 6u);
}

// The children's one-letter names in chain order; a chain that runs into
// a loop stops at a length no case reaches instead of hanging.
std::string Letters(const coTree& node)
{
    std::string letters;
    for (coTree* child = node.GetFirstChild(); child != nullptr && letters.size() < 12;
         child = child->GetNextSibling())
        letters += static_cast<char>(static_cast<enXml*>(child)->GetName().at(0));
    return letters;
}

// One InsertChild on a root holding A, B, C while another node holds S, T.
struct InsertCase {
    // Also becomes the name of the test once its spaces are replaced, so each text must be unique
    // and hold only letters, digits and spaces.
    const char* what;
    char child;         // N: a new node
    // The same letter as the child asks for the node to be inserted after itself.
    char after;         // 0: null
    const char* root;   // the root's children afterwards
    const char* other;  // the other node's children afterwards
};

// Lets GoogleTest describe a case by its text in messages; a struct without this operator is
// printed as raw bytes.
std::ostream& operator<<(std::ostream& os, const InsertCase& c)
{
    return os << c.what;
}

// GoogleTest builds a new fixture for each case, so each starts from the same two chains, ABC and
// ST, whatever an earlier case moved.
class InsertChildCase : public ::testing::TestWithParam<InsertCase> {
protected:
    InsertChildCase()
    {
        for (const char* name : {"A", "B", "C"})
            root.CreateChild(W(name));
        for (const char* name : {"S", "T"})
            other.CreateChild(W(name));
    }
    // Turns a letter of the table into a node. N makes a new node on each call, which the caller
    // must insert somewhere or it leaks; the other letters look up a node that is already in one
    // of the two trees.
    coTree* Node(char letter)
    {
        if (letter == 0)
            return nullptr;
        if (letter == 'N')
            return new enXml(W("N"));
        const WideString name = W(std::string(1, letter).c_str());
        // The five letters differ between the two trees, so searching the root first cannot hide a
        // node of the other one.
        if (enXml* found = root.FindChild(name))
            return found;
        return other.FindChild(name);
    }

    enXml root;
    enXml other;
};

TEST_P(InsertChildCase, LeavesBothChainsWhole)
{
    const InsertCase& c = GetParam();
    coTree* child = Node(c.child);
    // When both letters are alike the same pointer is passed twice, so the node to insert after is
    // the one being moved.
    root.InsertChild(child, c.after == c.child ? child : Node(c.after));
    EXPECT_EQ(Letters(root), c.root);
    EXPECT_EQ(Letters(other), c.other);
    // Holds for each row of the table, whether the node was new, already a child of the root or
    // taken from the other tree.
    EXPECT_EQ(child->GetParent(), &root);
    ExpectConsistent(root);
    ExpectConsistent(other);
    // The next append reads the last child the call left behind.
    root.CreateChild(W("Z"));
    EXPECT_EQ(Letters(root), std::string(c.root) + "Z");
    ExpectConsistent(root);
}

// The rows cover new nodes, moves within the root, nodes placed after themselves and nodes taken
// from the other tree. A node placed after itself ends up last, as if the "after" node were not a
// child: A after A turns ABC into BCA, and C after C leaves ABC. S after T also appends, giving
// ABCS, because T belongs to the other node and not to the root.
INSTANTIATE_TEST_SUITE_P(
    PresetTree, InsertChildCase,
    ::testing::Values(InsertCase{"new after null", 'N', 0, "ABCN", "ST"},
                      InsertCase{"new after the first", 'N', 'A', "ANBC", "ST"},
                      InsertCase{"new after the last", 'N', 'C', "ABCN", "ST"},
                      InsertCase{"new after a stranger", 'N', 'S', "ABCN", "ST"},
                      InsertCase{"first after the second", 'A', 'B', "BAC", "ST"},
                      InsertCase{"first after null", 'A', 0, "BCA", "ST"},
                      InsertCase{"last after the first", 'C', 'A', "ACB", "ST"},
                      InsertCase{"first after itself", 'A', 'A', "BCA", "ST"},
                      InsertCase{"middle after itself", 'B', 'B', "ACB", "ST"},
                      InsertCase{"last after itself", 'C', 'C', "ABC", "ST"},
                      InsertCase{"moved in after a child", 'S', 'A', "ASBC", "T"},
                      InsertCase{"moved in after null", 'T', 0, "ABCT", "S"},
                      InsertCase{"moved in after itself", 'S', 'S', "ABCS", "T"},
                      InsertCase{"moved in after its old sibling", 'S', 'T', "ABCS", "T"}),
    [](const ::testing::TestParamInfo<InsertCase>& info) {
        // GoogleTest accepts only letters, digits and underscores here, so "new after null"
        // becomes "new_after_null".
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

// Removing a child detaches it without destroying it, so whoever removes a node has to delete it.
// The calls take out the last child and then the first, the two cases in which an end link of the
// parent has to change.
TEST(PresetTree, RemoveChildUnlinksOnlyItsOwnChildren)
{
    enXml root;
    enXml* a = root.CreateChild(W("A"));
    enXml* b = root.CreateChild(W("B"));
    enXml* c = root.CreateChild(W("C"));
    enXml other;
    enXml* stranger = other.CreateChild(W("S"));

    // Neither a child of another node nor null may change anything: the root keeps three children
    // and the stranger keeps its parent.
    root.RemoveChild(stranger);
    root.RemoveChild(nullptr);
    EXPECT_EQ(ChildNames(root).size(), 3u);
    EXPECT_EQ(stranger->GetParent(), &other);

    root.RemoveChild(c);
    EXPECT_EQ(root.GetLastChild(), b);
    EXPECT_EQ(c->GetParent(), nullptr);
    EXPECT_EQ(c->GetNextSibling(), nullptr);
    root.RemoveChild(a);
    EXPECT_EQ(root.GetFirstChild(), b);
    ExpectConsistent(root);
    // Detached nodes are out of reach of the root's destructor, so they are freed here. B is still
    // linked and goes with the root.
    delete a;
    delete c;
}

// Inserting the root below its own grandchild would close the loop root, Child, Grandchild, root,
// and a node inserted into itself would be a loop of one. Both calls must leave the tree as it
// was, because walking or destroying a tree relies on parent chains that end.
TEST(PresetTree, ANodeCannotBecomeItsOwnDescendant)
{
    enXml root;
    enXml* child = root.CreateChild(W("Child"));
    enXml* grandchild = child->CreateChild(W("Grandchild"));
    grandchild->InsertChild(&root, nullptr);
    grandchild->InsertChild(grandchild, nullptr);
    EXPECT_EQ(root.GetParent(), nullptr);
    EXPECT_EQ(grandchild->GetFirstChild(), nullptr);
}

// Counts its own destruction in a counter it refers to but does not own, so the counter must
// outlive each node.
class CountedNode : public enXml {
public:
    explicit CountedNode(int& deaths) : m_deaths(deaths) {}
    ~CountedNode() override { ++m_deaths; }

private:
    int& m_deaths;
};

TEST(PresetTree, DestroyingANodeDestroysItsSubtreeAndLeavesItsParent)
{
    // Declared before the root because locals are destroyed in reverse order, which keeps the
    // counter alive for any counted node still in the tree.
    int deaths = 0;
    enXml root;
    auto* branch = new CountedNode(deaths);
    root.InsertChild(branch, nullptr);
    enXml* keep = root.CreateChild(W("Keep"));
    branch->InsertChild(new CountedNode(deaths), nullptr);
    branch->InsertChild(new CountedNode(deaths), nullptr);
    // Deleted while still linked: the destructor has to take the node out of its parent's chain,
    // or the root would keep a dangling first child and delete it again later.
    delete branch;
    // The branch and its two children.
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(root.GetFirstChild(), keep);
    ExpectConsistent(root);
}

// Two children differ only in case. A lookup for "Mode" gives the earlier one, MODE, and SetValue
// goes through the same match, so the 7 lands there and no third child appears. "Mod" finds
// nothing: the whole name has to match, not a prefix.
TEST(PresetTree, NamesMatchIgnoringCaseAndTheFirstWins)
{
    enXml node;
    enXml* first = node.CreateChild(W("MODE"));
    node.CreateChild(W("mode"));
    EXPECT_EQ(node.FindChild(W("Mode")), first);
    EXPECT_EQ(node.FindChild(W("Mod")), nullptr);

    int32_t value = 0;
    node.SetValue(W("Mode"), 7);
    // Attribute names ignore case as well: SetValue stores the number under "Value".
    EXPECT_TRUE(first->GetAttribute(W("VALUE"), value));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(ChildNames(node).size(), 2u);
}

// Setting "Value" when "value" is already there replaces only the text: the old spelling and the
// second place stay, and the count remains two. On an element without it, the attribute is
// appended with the spelling given.
TEST(PresetTree, SetAttributeKeepsTheExistingNameAndOrder)
{
    enXml element(W("Mode"));
    element.SetAttribute(W("Other"), W("x"));
    element.SetAttribute(W("value"), W("1"));
    element.SetAttribute(W("Value"), 3);
    ASSERT_EQ(element.GetAttributes().size(), 2u);
    EXPECT_EQ(element.GetAttributes()[1].first, W("value"));
    EXPECT_EQ(element.GetAttributes()[1].second, W("3"));

    enXml bare(W("Mode"));
    bare.SetAttribute(W("Other"), W("x"));
    bare.SetAttribute(W("Value"), 4);
    ASSERT_EQ(bare.GetAttributes().size(), 2u);
    EXPECT_EQ(bare.GetAttributes()[1].first, W("Value"));
}

// A value can be missing in two ways: the child is there but has no Value attribute, or there is
// no such child. Both report failure and leave the caller's variable alone, so callers can put a
// default in it first. The byte overload reports a count, so its failure is 0.
TEST(PresetTree, GetValueLeavesOutUntouchedWhenMissing)
{
    enXml node;
    node.CreateChild(W("NoValue"))->SetAttribute(W("Other"), W("5"));
    int32_t integer = 11;
    float single = 1.5f;
    double wide = 2.5;
    WideString text = W("keep");
    uint8_t bytes[2] = {1, 2};
    for (const char* name : {"NoValue", "Absent"}) {
        EXPECT_FALSE(node.GetValue(W(name), integer));
        EXPECT_FALSE(node.GetValue(W(name), single));
        EXPECT_FALSE(node.GetValue(W(name), wide));
        EXPECT_FALSE(node.GetValue(W(name), text));
        EXPECT_EQ(node.GetValue(W(name), bytes, 2), 0);
    }
    EXPECT_EQ(integer, 11);
    EXPECT_EQ(single, 1.5f);
    EXPECT_EQ(wide, 2.5);
    EXPECT_EQ(text, W("keep"));
    EXPECT_EQ(bytes[0], 1);
}

// Conversion reads the longest leading number and ignores the rest, so " -12abc" gives -12 and
// "2.5abc" gives 2 as an integer. A text without digits gives 0 and still counts as found, and an
// integer too large is held at 2147483647.
TEST(PresetTree, ValueTextsConvertByKind)
{
    struct Case {
        const char* text;
        int32_t integer;
        double wide;
    };
    const Case cases[] = {
        {" -12abc", -12, -12.0},
        {"letters", 0, 0.0},
        {"99999999999", 2147483647, 99999999999.0},
        {"2.5abc", 2, 2.5},
    };
    enXml node;
    for (const Case& c : cases) {
        node.SetValue(W("X"), W(c.text));
        // Starts at 1, a result no row expects, so a variable left unwritten shows up even where
        // the answer is 0.
        int32_t integer = 1;
        double wide = 1;
        float single = 1;
        EXPECT_TRUE(node.GetValue(W("X"), integer));
        EXPECT_TRUE(node.GetValue(W("X"), wide));
        EXPECT_TRUE(node.GetValue(W("X"), single));
        EXPECT_EQ(integer, c.integer) << c.text;
        EXPECT_EQ(wide, c.wide) << c.text;
        EXPECT_EQ(single, static_cast<float>(c.wide)) << c.text;
    }
}

// Each overload has its own text form: integers are signed decimal, so 4294967295 becomes -1;
// float and double are both rounded to 0.123457; bytes are two upper-case hexadecimal digits each,
// so 0x00 and 0xC8 give 00C8.
TEST(PresetTree, SetValueFormsTheTextsOfEachKind)
{
    enXml node;
    const uint8_t bytes[] = {0x00, 0xC8};
    node.SetValue(W("I"), static_cast<int32_t>(4294967295u));
    node.SetValue(W("F"), 0.1234567f);
    node.SetValue(W("D"), 0.123456789);
    node.SetValue(W("B"), bytes, 2);
    node.SetValue(W("S"), W("text"));
    WideString text;
    const std::pair<const char*, const char*> expected[] = {
        {"I", "-1"}, {"F", "0.123457"}, {"D", "0.123457"}, {"B", "00C8"}, {"S", "text"}};
    for (const auto& [name, value] : expected) {
        EXPECT_TRUE(node.GetValue(W(name), text));
        EXPECT_EQ(text, W(value)) << name;
    }
}

// The module's seven entries through the store.
class XmlPresetTest : public ::testing::Test {
protected:
    void Save()
    {
        EXPECT_EQ(SavePresetValues(nullptr, nullptr, nullptr, &node, kPersistedNames, PersistedTypeString(),
                                   slots),
                  1);
    }
    void Load()
    {
        LoadPresetValues(nullptr, nullptr, nullptr, &node, kPersistedNames, PersistedTypeString(), slots);
    }

    enXml node;
    WideString fileName = W("C:\\clicks\\wood.wav");
    // With all bits set it is saved as -1 and has to come back from that text unchanged.
    uint32_t volume = 4294967295u;
    int32_t mode = 1;
    int32_t preset = 10;
    int32_t presetUse = 10;
    uint32_t quality = 16383;
    int32_t freqModulation = 0;
    // The slots refer to the members above instead of copying them: after a test changes mode, the
    // next Save writes the new number, and Load writes into the members. Their order has to follow
    // that of kPersistedNames.
    CPresetSlot slots[7] = {fileName, volume, mode, preset, presetUse, quality, freqModulation};
};

TEST_F(XmlPresetTest, SaveCreatesOneChildPerEntryInOrderAndRepeatsAddNothing)
{
    Save();
    const std::vector<WideString> expected(std::begin(kPersistedNames), std::end(kPersistedNames));
    EXPECT_EQ(ChildNames(node), expected);
    for (coTree* child = node.GetFirstChild(); child != nullptr; child = child->GetNextSibling()) {
        const auto& attributes = static_cast<enXml*>(child)->GetAttributes();
        ASSERT_EQ(attributes.size(), 1u);
        EXPECT_EQ(attributes[0].first, W("Value"));
    }
    WideString text;
    node.GetValue(W("ClickVolume"), text);
    EXPECT_EQ(text, W("-1"));

    // A second save must update the existing children in place; appending new ones would leave the
    // old value first, where lookups find it.
    mode = 2;
    Save();
    EXPECT_EQ(ChildNames(node), expected);
    node.GetValue(W("Mode"), text);
    EXPECT_EQ(text, W("2"));
    EXPECT_EQ(static_cast<enXml*>(node.GetFirstChild())->GetAttributes().size(), 1u);
}

TEST_F(XmlPresetTest, LoadReadsBackEverySlotAndLeavesMissingOnes)
{
    Save();
    fileName.clear();
    volume = mode = preset = presetUse = quality = 0;
    // The saved value is 0, so a zero here would pass even if Load never wrote it.
    freqModulation = 9;
    Load();
    EXPECT_EQ(fileName, W("C:\\clicks\\wood.wav"));
    EXPECT_EQ(volume, 4294967295u);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(preset, 10);
    EXPECT_EQ(presetUse, 10);
    EXPECT_EQ(quality, 16383u);
    EXPECT_EQ(freqModulation, 0);

    // Loading from a node without children leaves the values as they were.
    enXml empty;
    mode = 5;
    LoadPresetValues(nullptr, nullptr, nullptr, &empty, kPersistedNames, PersistedTypeString(), slots);
    EXPECT_EQ(mode, 5);
    EXPECT_EQ(fileName, W("C:\\clicks\\wood.wav"));
}

// A byte block is stored as two children, a SIZE with the count and a DATA with the hexadecimal
// text, and none under the plain name. Unlike numbers and texts, a block whose count is missing
// does not keep its old content: it becomes size 0 with a null pointer.
TEST(PresetTreeBytes, ByteBlocksRoundTripAndMissingCountsGiveNoArray)
{
    enXml node;
    uint8_t data[] = {0x00, 0xC8, 0x7F};
    CByteBlock block{3, data};
    const CadenzChar* names[] = {CADENZ_TEXT("Gain")};
    const CPresetSlot slots[] = {block};
    SavePresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT("LSS"), slots);
    EXPECT_EQ(node.FindChild(W("Gain")), nullptr);
    WideString text;
    EXPECT_TRUE(node.GetValue(W("SIZE_LSS_Gain"), text));
    EXPECT_EQ(text, W("3"));
    EXPECT_TRUE(node.GetValue(W("DATA_LSS_Gain"), text));
    EXPECT_EQ(text, W("00C87F"));

    CByteBlock loaded{0, nullptr};
    const CPresetSlot loadSlots[] = {loaded};
    LoadPresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT("LSS"), loadSlots);
    ASSERT_EQ(loaded.m_nSize, 3);
    ASSERT_NE(loaded.m_pData, nullptr);
    EXPECT_EQ(loaded.m_pData[1], 0xC8);
    // Loading allocates the array and the caller owns it. Later loads overwrite the pointer
    // without freeing what it held, so each array is released before the next call.
    delete[] loaded.m_pData;

    // A DATA text shorter than the count fills what it holds.
    node.SetValue(W("SIZE_LSS_Gain"), 4);
    node.SetValue(W("DATA_LSS_Gain"), W("AB"));
    LoadPresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT("LSS"), loadSlots);
    ASSERT_EQ(loaded.m_nSize, 4);
    EXPECT_EQ(loaded.m_pData[0], 0xAB);
    delete[] loaded.m_pData;

    enXml empty;
    // Starts from a filled block so that the reset to zero and null can be seen. Its pointer is to
    // a local array, which a load must not delete.
    loaded = CByteBlock{5, data};
    LoadPresetValues(nullptr, nullptr, nullptr, &empty, names, CADENZ_TEXT("LSS"), loadSlots);
    EXPECT_EQ(loaded.m_nSize, 0);
    EXPECT_EQ(loaded.m_pData, nullptr);
}

// A count that is present but negative or above kMaxByteBlockSize is taken as 0, and the DATA text
// is not used. The pointer is then not null, in contrast to a missing count, and still has to be
// deleted.
TEST(PresetTreeBytes, CountsOutOfRangeGiveAnEmptyBlock)
{
    for (int32_t count : {-1, kMaxByteBlockSize + 1, INT32_MIN}) {
        enXml node;
        node.SetValue(W("SIZE_LSS_Gain"), count);
        node.SetValue(W("DATA_LSS_Gain"), W("ABCD"));
        CByteBlock loaded{7, nullptr};
        const CadenzChar* names[] = {CADENZ_TEXT("Gain")};
        const CPresetSlot slots[] = {loaded};
        LoadPresetValues(nullptr, nullptr, nullptr, &node, names, CADENZ_TEXT("LSS"), slots);
        EXPECT_EQ(loaded.m_nSize, 0) << count;
        EXPECT_NE(loaded.m_pData, nullptr) << count;
        delete[] loaded.m_pData;
    }
}

}  // namespace
