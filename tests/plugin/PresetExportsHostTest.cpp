// The preset exports, called through the loaded library as a host does.
#include <gtest/gtest.h>
#ifndef _WIN32
#include <sqlite3.h>
#endif

#include <cmath>
#include <cstring>

#include "presets/enXml.h"
#include "support/HostLibrary.h"
#include "tests/presets/Scratch.h"
#include "tests/presets/TestText.h"

#ifndef _WIN32
#include "cadenz/registry.h"
#endif

namespace {

// Drives the preset load and save functions through pointers looked up in the loaded library, and
// checks what they return, store and leave alone. The fixture holds the library and the pointers;
// its load helpers copy the returned record, free it through the library and hand back the copy
// for byte comparison. StoragePlace lets one test body run against an INI file, a registry key and
// an XML node, by saving a record and loading it from the same place. Gains are stored as whole
// steps of 1/32767 and load as the middle of their step, so a stored 32767 loads as the constant
// below.
constexpr double kLoadedOne = 32767.5 / 32767.0;

class PresetExportsTest : public testing::Test {
public:
    // Initialize and LoadPreset are fetched with one function type, which is what lets Load take
    // either of them as its last argument.
    PresetExportsTest()
        : initialize(library.Get<InitializeFn>("Initialize")),
          loadPreset(library.Get<InitializeFn>("LoadPreset")),
          initializeXml(library.Get<InitializeXmlFn>("InitializeXml")),
          savePreset(library.Get<SavePresetFn>("SavePreset")),
          savePresetXml(library.Get<SavePresetXmlFn>("SavePresetXml")),
          freeRecord(library.Get<FreeFn>("Free"))
    {
    }

    // What a load gives when it finds nothing: every other byte zero.
    static CadenzSettings DefaultRecord()
    {
        CadenzSettings record;
        // Clears any padding along with the fields, because SameBytes compares the whole object
        // and not field by field.
        std::memset(&record, 0, sizeof record);
        record.ClickVolume = kLoadedOne;
        record.Quality = kLoadedOne;
        record.FreqModulation = 1;
        return record;
    }

    // An empty path is passed on as a null pointer, which selects the registry or, with a null
    // root as well, nothing to read. A null fn means Initialize. A failed call is reported without
    // stopping the test, and the result is then a record of zeros, which differs from
    // DefaultRecord in its gains and FreqModulation.
    CadenzSettings Load(const WideString& path, const WideString& section, CadenzKey root,
                        InitializeFn fn = nullptr)
    {
        CadenzSettings* record = nullptr;
        EXPECT_EQ((fn ? fn : initialize)(path.empty() ? nullptr : path.c_str(), section.c_str(),
                                         root, &record),
                  1);
        CadenzSettings copy;
        std::memset(&copy, 0, sizeof copy);
        if (record != nullptr) {
            // Copied as raw bytes so that padding comes along for SameBytes. The copy must be made
            // before the library's record is freed on the next line.
            std::memcpy(&copy, record, sizeof copy);
            freeRecord(record);
        }
        return copy;
    }

    CadenzSettings LoadXml(enXml& node)
    {
        CadenzSettings* record = nullptr;
        // The host's node handle is the address of the enXml object itself, so the cast converts
        // nothing and the node must outlive the call.
        EXPECT_EQ(initializeXml(reinterpret_cast<CadenzXmlNode*>(&node), &record), 1);
        CadenzSettings copy;
        std::memset(&copy, 0, sizeof copy);
        if (record != nullptr) {
            std::memcpy(&copy, record, sizeof copy);
            freeRecord(record);
        }
        return copy;
    }

    // Must stay the first member: members are initialised in declaration order, and the pointers
    // below are looked up in it.
    HostLibrary library;
    InitializeFn initialize;
    InitializeFn loadPreset;
    InitializeXmlFn initializeXml;
    SavePresetFn savePreset;
    SavePresetXmlFn savePresetXml;
    FreeFn freeRecord;
};

// Stricter than comparing fields: it also sees padding, the characters after a name's terminator,
// and the difference between 0.0 and -0.0.
bool SameBytes(const CadenzSettings& a, const CadenzSettings& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(PresetExportsTest, NothingToReadGivesTheExactDefaultRecord)
{
    const CadenzSettings expected = DefaultRecord();
    for (const char* section : {"", "Any Section"}) {
        EXPECT_TRUE(SameBytes(Load(WideString(), W(section), nullptr), expected)) << section;
        EXPECT_TRUE(SameBytes(Load(WideString(), W(section), nullptr, loadPreset), expected));
    }
    CadenzSettings* record = nullptr;
    // Load passes a non-null section, so the null section needs a direct call here.
    EXPECT_EQ(initialize(nullptr, nullptr, nullptr, &record), 1);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(SameBytes(*record, expected));
    freeRecord(record);

    enXml empty;
    EXPECT_TRUE(SameBytes(LoadXml(empty), expected));
}

TEST_F(PresetExportsTest, LoadPresetEqualsInitialize)
{
    ScratchFolder folder;
    const WideString path = folder.File("p.ini");
    WriteFileBytes(folder.Sub("p.ini"),
                   "[S]\r\nClickFileName=a.wav\r\nClickVolume=100\r\nMode=1\r\nPreset=4\r\n"
                   "PresetUse=4\r\nQuality=40000\r\nFreqModulation=0\r\n");
    const CadenzSettings viaInitialize = Load(path, W("S"), nullptr);
    const CadenzSettings viaLoadPreset = Load(path, W("S"), nullptr, loadPreset);
    EXPECT_TRUE(SameBytes(viaInitialize, viaLoadPreset));
    EXPECT_EQ(viaInitialize.ClickFileName[0], 'a');
    EXPECT_EQ(viaInitialize.ClickVolume, 100.5 / 32767.0);
    // A stored step above 32767 is not clamped on load: 40000 gives 40000.5 / 32767, about 1.22.
    EXPECT_EQ(viaInitialize.Quality, 40000.5 / 32767.0);
    EXPECT_EQ(viaInitialize.Preset, 4);
    EXPECT_EQ(viaInitialize.FreqModulation, 0);
}

// Saves, then loads back, through one of the three kinds of storage.
class StoragePlace {
public:
    enum Kind { Profile, Registry, Tree };
    explicit StoragePlace(Kind kind) : m_kind(kind) {}

    const char* Name() const
    {
        return m_kind == Profile ? "profile" : m_kind == Registry ? "registry" : "tree";
    }

    // A tree goes through the XML export. The other two share SavePreset and differ in its
    // arguments: a profile has a path and a null root, the registry a null path and a real root.
    int32_t Save(PresetExportsTest& test, CadenzSettings& record)
    {
        if (m_kind == Tree)
            return test.savePresetXml(reinterpret_cast<CadenzXmlNode*>(&m_node), &record);
        return test.savePreset(PathOrNull(), m_section.c_str(), Root(), &record);
    }
    CadenzSettings Load(PresetExportsTest& test)
    {
        if (m_kind == Tree)
            return test.LoadXml(m_node);
        return test.Load(m_kind == Profile ? m_path : WideString(), m_section, Root());
    }

private:
    const CadenzChar* PathOrNull() const { return m_kind == Profile ? m_path.c_str() : nullptr; }
    CadenzKey Root()
    {
        if (m_kind != Registry)
            return nullptr;
        return m_registry.Root();
    }

    Kind m_kind;
    ScratchFolder m_folder;
    // Built from m_folder, so it has to be declared after it.
    WideString m_path = m_folder.File("p.ini");
    // Serves as the INI section name for a profile and as the subkey path for the registry.
    WideString m_section = CADENZ_TEXT("Software\\Cadenz\\Host");
    ScratchRegistry m_registry;
    enXml m_node;
};

// The half step added on load keeps repeated saving from drifting. 1.0 is stored as 32767 and
// loads as 32767.5 / 32767; saving that multiplies back to 32767.5, which truncates to 32767
// again.
TEST_F(PresetExportsTest, OneComesBackAsTheMiddleOfItsStepAndStaysThere)
{
    for (auto kind : {StoragePlace::Profile, StoragePlace::Registry, StoragePlace::Tree}) {
        StoragePlace place(kind);
        SCOPED_TRACE(place.Name());
        CadenzSettings record = DefaultRecord();
        record.ClickVolume = 1.0;
        record.Quality = 0.5;
        EXPECT_EQ(place.Save(*this, record), 1);
        CadenzSettings loaded = place.Load(*this);
        EXPECT_EQ(loaded.ClickVolume, kLoadedOne);
        EXPECT_EQ(loaded.ClickVolume, 1.000015259254738);
        // 0.5 is itself the middle of a step: 16383.5 truncates to 16383 and loads as 16383.5 /
        // 32767, exactly 0.5.
        EXPECT_EQ(loaded.Quality, 0.5);
        EXPECT_EQ(place.Save(*this, loaded), 1);
        const CadenzSettings again = place.Load(*this);
        EXPECT_EQ(again.ClickVolume, kLoadedOne);
        EXPECT_TRUE(SameBytes(again, loaded));
    }
}

TEST_F(PresetExportsTest, EveryPersistedFieldRoundTripsAndSavingChangesNoByte)
{
    for (auto kind : {StoragePlace::Profile, StoragePlace::Registry, StoragePlace::Tree}) {
        StoragePlace place(kind);
        SCOPED_TRACE(place.Name());
        CadenzSettings record = DefaultRecord();
        const WideString name = CADENZ_TEXT("C:\\Sounds\\Caf\u00e9.wav");
        // No terminator is copied; the zeros from DefaultRecord already end the name.
        std::copy(name.begin(), name.end(), record.ClickFileName);
        record.ClickVolume = 0.0;
        record.Mode = 1;
        record.Preset = 10;
        record.PresetUse = 10;
        record.Quality = 2.0;
        record.FreqModulation = 0;
        // Run-time fields are not stored, and saving must not touch them.
        record.NotStereo = 1;
        record.StreamCallBackData = 77;
        const CadenzSettings before = record;
        EXPECT_EQ(place.Save(*this, record), 1);
        EXPECT_TRUE(SameBytes(record, before));

        const CadenzSettings loaded = place.Load(*this);
        EXPECT_EQ(WideString(loaded.ClickFileName), name);
        // Even silence loads as half a step, because a stored 0 gives 0.5 / 32767.
        EXPECT_EQ(loaded.ClickVolume, 0.5 / 32767.0);
        EXPECT_EQ(loaded.Mode, 1);
        EXPECT_EQ(loaded.Preset, 10);
        EXPECT_EQ(loaded.PresetUse, 10);
        EXPECT_EQ(loaded.Quality, 65534.5 / 32767.0);
        EXPECT_EQ(loaded.FreqModulation, 0);
        // The 1 and 77 set before the save must not come back, so both fields load as zero.
        EXPECT_EQ(loaded.NotStereo, 0);
        EXPECT_EQ(loaded.StreamCallBackData, 0u);
    }
}

TEST_F(PresetExportsTest, ScaledValuesAreTruncatedAndUnrepresentableOnesStoreZero)
{
    struct Case {
        double value;
        int32_t stored;
    };
    // The product with 32767 is truncated toward zero: 0.99999 gives 32766.67, stored as 32766.
    // 65536.0 gives 2147418112, which still fits 32 bits. 131072.0 gives 4294836224, which does
    // not, and its low 32 bits read as signed are -131072. NaN and 1e300 store 0.
    const Case cases[] = {
        {0.5, 16383},  {1.0, 32767},          {0.99999, 32766},     {-1.0, -32767},
        {1e300, 0},    {std::nan(""), 0},     {65536.0, 2147418112},
        {131072.0, -131072},
    };
    for (const Case& c : cases) {
        enXml node;
        CadenzSettings record = DefaultRecord();
        record.ClickVolume = c.value;
        EXPECT_EQ(savePresetXml(reinterpret_cast<CadenzXmlNode*>(&node), &record), 1);
        // Matches none of the expected values, so a value that was never read cannot pass for a
        // stored one.
        int32_t stored = 12345;
        EXPECT_TRUE(node.GetValue(W("ClickVolume"), stored));
        EXPECT_EQ(stored, c.stored) << c.value;
    }
}

TEST_F(PresetExportsTest, LongFileNamesAreCutToFitTheRecord)
{
    enXml node;
    node.SetValue(W("ClickFileName"), WideString(300, CADENZ_TEXT('n')));
    CadenzSettings loaded = LoadXml(node);
    // The 300 characters are cut to 255, which leaves room for the terminator.
    EXPECT_EQ(WideString(loaded.ClickFileName), WideString(255, CADENZ_TEXT('n')));
    // A value missing from the node takes its default even when others are present.
    EXPECT_EQ(loaded.ClickVolume, kLoadedOne);

    // A surrogate pair that the cut would split is dropped whole.
    WideString text(254, CADENZ_TEXT('n'));
    // With 254 letters before it, the pair fills units 255 and 256. A plain cut at 255 would keep
    // only its first half, so the name must end at 254.
    text += static_cast<CadenzChar>(0xD83D);
    text += static_cast<CadenzChar>(0xDE00);
    node.SetValue(W("ClickFileName"), text);
    loaded = LoadXml(node);
    EXPECT_EQ(WideString(loaded.ClickFileName), WideString(254, CADENZ_TEXT('n')));
}

TEST_F(PresetExportsTest, SaveThatCannotCreateTheKeyReturnsZero)
{
    ScratchRegistry registry;
    CadenzSettings record = DefaultRecord();
    // Make the key exist, then ask through a view that cannot write.
    ASSERT_EQ(savePreset(nullptr, CADENZ_TEXT("K"), registry.Root(), &record), 1);
    const CadenzSettings before = record;
    // The subkey does not exist yet, so this save would have to create it. The failure shows in
    // the return value, and the record stays as it was.
    EXPECT_EQ(savePreset(nullptr, CADENZ_TEXT("K\\Sub"), registry.UnwritableRoot(), &record), 0);
    EXPECT_TRUE(SameBytes(record, before));
}

TEST_F(PresetExportsTest, SavePresetXmlFillsTheHostsNode)
{
    enXml node(W("Preset"));
    CadenzSettings record = DefaultRecord();
    record.ClickVolume = 1.0;
    ASSERT_EQ(savePresetXml(reinterpret_cast<CadenzXmlNode*>(&node), &record), 1);
    std::vector<WideString> names;
    // Walks the direct children in order, so the comparison fixes the names, their sequence and
    // the absence of extra entries such as the run-time fields.
    for (coTree* child = node.GetFirstChild(); child; child = child->GetNextSibling())
        names.push_back(static_cast<enXml*>(child)->GetName());
    EXPECT_EQ(names, (std::vector<WideString>{W("ClickFileName"), W("ClickVolume"), W("Mode"),
                                              W("Preset"), W("PresetUse"), W("Quality"),
                                              W("FreqModulation")}));
    WideString text;
    // Read as text this time, to check the written form: a plain decimal whole number.
    node.GetValue(W("ClickVolume"), text);
    EXPECT_EQ(text, W("32767"));
}

#ifndef _WIN32
// The registry stand-in's functions, looked up as a host does.
struct RegistryFunctionSet {
    CadenzRegistry* (*open)(const char*, uint32_t);
    CadenzKey (*root)(CadenzRegistry*);
    void (*close)(CadenzRegistry*);
};

RegistryFunctionSet RegistryFunctions(HostLibrary& library)
{
    // The initialisers follow the struct's field order, and the structured bindings in the tests
    // unpack by that same order.
    return {library.Get<CadenzRegistry* (*)(const char*, uint32_t)>("CadenzRegistryOpen"),
            library.Get<CadenzKey (*)(CadenzRegistry*)>("CadenzRegistryRootKey"),
            library.Get<void (*)(CadenzRegistry*)>("CadenzRegistryClose")};
}

TEST_F(PresetExportsTest, LinuxHostOpensTheRegistryStandInThroughTheLibrary)
{
    const auto [open, root, close] = RegistryFunctions(library);
    ScratchFolder folder;
    const std::string file = (folder.Sub("host.db")).string();
    CadenzSettings record = DefaultRecord();
    record.Mode = 1;
    CadenzRegistry* registry = open(file.c_str(), 0);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(savePreset(nullptr, CADENZ_TEXT("Presets\\A"), root(registry), &record), 1);
    // Closing and reopening the file shows that the preset was kept there and not just in the open
    // registry object.
    close(registry);
    registry = open(file.c_str(), 0);
    // Looked up in lower case although saved as Presets\A, so key names match regardless of case.
    // The default Mode is 0, so a 1 can only come from the saved preset.
    EXPECT_EQ(Load(WideString(), W("presets\\a"), root(registry)).Mode, 1);
    close(registry);
}

// Another program holds the store locked past the load's time-out: the
// load fails, rather than answer with the defaults a host would save over
// the real preset.
TEST_F(PresetExportsTest, ALoadFromALockedRegistryStoreFailsInsteadOfGivingDefaults)
{
    const auto [open, root, close] = RegistryFunctions(library);
    ScratchFolder folder;
    const std::string file = (folder.Sub("locked.db")).string();
    CadenzRegistry* registry = open(file.c_str(), 0);
    ASSERT_NE(registry, nullptr);
    CadenzSettings record = DefaultRecord();
    // Differs from the default of 0, so a real load can be told from a fallback to defaults.
    record.Preset = 7;
    ASSERT_EQ(savePreset(nullptr, CADENZ_TEXT("Presets\\A"), root(registry), &record), 1);

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
    // A second SQLite connection takes the exclusive lock, so the registry's own connection cannot
    // read the file until the rollback.
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    // A non-null marker that is never dereferenced: finding null afterwards proves that the failed
    // load cleared the pointer itself.
    CadenzSettings* loaded = reinterpret_cast<CadenzSettings*>(1);
    EXPECT_EQ(loadPreset(nullptr, CADENZ_TEXT("Presets\\A"), root(registry), &loaded), 0);
    EXPECT_EQ(loaded, nullptr);
    // Once the store can be read again, the preset loads; an absent key is
    // no failure but the defaults.
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    EXPECT_EQ(Load(WideString(), W("Presets\\A"), root(registry)).Preset, 7);
    EXPECT_EQ(Load(WideString(), W("Presets\\None"), root(registry)).Preset, 0);
    close(registry);
}
#endif

}  // namespace
