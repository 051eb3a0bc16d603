// The registry stand-in: persistence, names, transactions, the host API.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "cadenz/registry.h"
#include "platform/posix/RegistryStore.h"
#include "presets/PresetStore.h"
#include "tests/presets/Scratch.h"

namespace {

// Exercises the file-backed registry at three levels: the host's open, root-key and close calls,
// the preset save and load calls, and direct access to single keys and values. Each test works on
// its own database file in a fresh scratch folder, and the folder is declared before any store so
// that the store is destroyed, and its file closed, before the folder is removed. The transaction
// tests depend on a save taking effect as a whole or not at all, and on a load reading from one
// state of the store.
WideString W(const char* text)
{
    return WidenAscii(text);
}

// A root key is just the store's address in the host's key type. It owns nothing, so it must not
// be used after the store is gone.
CadenzKey RootOf(CRegistryStore& store)
{
    return reinterpret_cast<CadenzKey>(&store);
}

TEST(PresetRegistryStore, ValuesPersistAcrossOpenings)
{
    ScratchFolder folder;
    const std::string file = (folder.Path() / "r.db").string();
    {
        CadenzRegistry* registry = CadenzRegistryOpen(file.c_str(), 0);
        ASSERT_NE(registry, nullptr);
        int32_t mode = 6;
        WideString name = W("x.wav");
        const CadenzChar* names[] = {CADENZ_TEXT("Mode"), CADENZ_TEXT("File")};
        // Slots refer to the variables rather than copying them: a later change to mode is what
        // the next save sees, and a load writes straight into it.
        const CPresetSlot slots[] = {mode, name};
        EXPECT_EQ(SavePresetValues(nullptr, CADENZ_TEXT("A\\B"), CadenzRegistryRootKey(registry),
                                   nullptr, names, CADENZ_TEXT("INT STRING"), slots),
                  1);
        // Closing first makes the second opening depend on what reached the file, not on anything
        // held by this registry.
        CadenzRegistryClose(registry);
    }
    CadenzRegistry* reopened = CadenzRegistryOpen(file.c_str(), CADENZ_REGISTRY_READ_ONLY);
    ASSERT_NE(reopened, nullptr);
    int32_t mode = 0;
    WideString name;
    const CadenzChar* names[] = {CADENZ_TEXT("Mode"), CADENZ_TEXT("File")};
    const CPresetSlot slots[] = {mode, name};
    // The path was saved as A\B and is read as a\b, so key lookup has to ignore case.
    LoadPresetValues(nullptr, CADENZ_TEXT("a\\b"), CadenzRegistryRootKey(reopened), nullptr,
                     names, CADENZ_TEXT("INT STRING"), slots);
    EXPECT_EQ(mode, 6);
    EXPECT_EQ(name, W("x.wav"));
    // Read-only: a save fails and changes nothing.
    mode = 7;
    // The slot now holds 7, which must not reach the file.
    EXPECT_EQ(SavePresetValues(nullptr, CADENZ_TEXT("A\\B"), CadenzRegistryRootKey(reopened),
                               nullptr, names, CADENZ_TEXT("INT STRING"), slots),
              0);
    // With the one word INT only the first name and slot are used. The load takes mode from 7 back
    // to 6, which shows both that it wrote the slot and that the stored value survived.
    LoadPresetValues(nullptr, CADENZ_TEXT("A\\B"), CadenzRegistryRootKey(reopened), nullptr,
                     names, CADENZ_TEXT("INT"), slots);
    EXPECT_EQ(mode, 6);
    CadenzRegistryClose(reopened);
}

TEST(PresetRegistryStore, OpeningFailsWithoutAUsableFile)
{
    ScratchFolder folder;
    EXPECT_EQ(CadenzRegistryOpen(nullptr, 0), nullptr);
    // A read-only opening must not create the file it is asked for.
    EXPECT_EQ(CadenzRegistryOpen((folder.Path() / "absent.db").c_str(), CADENZ_REGISTRY_READ_ONLY),
              nullptr);
    // A writable opening may create the file but not the folder above it.
    EXPECT_EQ(CadenzRegistryOpen((folder.Path() / "no" / "dir.db").c_str(), 0), nullptr);
    CadenzRegistryClose(nullptr);
}

TEST(PresetRegistryStore, AValueKeepsTheSpellingItWasFirstStoredWith)
{
    ScratchFolder folder;
    auto store = CRegistryStore::Open((folder.Path() / "r.db").string(), false);
    ASSERT_NE(store, nullptr);
    WriteStoredValue(RootOf(*store), W("K"), W("Mode"), kRegNone, {1, 0, 0, 0});
    // Key and value name both differ from the first write in case only, so this has to update the
    // existing row.
    WriteStoredValue(RootOf(*store), W("k"), W("MODE"), kRegNone, {2, 0, 0, 0});
    CStatement names(store->Database(), "SELECT name FROM registry_values");
    ASSERT_EQ(names.Step(), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(names.Get(), 0)), "Mode");
    // One row and then the end: the second write added no row of its own under MODE.
    EXPECT_EQ(names.Step(), SQLITE_DONE);
    // The spelling comes from the first write, the data from the second, and a third spelling
    // still finds it.
    EXPECT_EQ(ReadStoredValue(RootOf(*store), W("K"), W("mode"))->bytes,
              (std::vector<uint8_t>{2, 0, 0, 0}));
}

TEST(PresetRegistryStore, ASaveThatIsNotCommittedLeavesNoTrace)
{
    ScratchFolder folder;
    auto store = CRegistryStore::Open((folder.Path() / "r.db").string(), false);
    ASSERT_NE(store, nullptr);
    {
        // Creating the key starts the save. Leaving this block without Commit destroys the key
        // object, which must undo everything, including the intermediate key New.
        auto key = CreateRegistryKey(RootOf(*store), W("New\\Key"));
        ASSERT_NE(key, nullptr);
        const uint8_t bytes[] = {1, 2, 3, 4};
        key->Set(W("Mode"), kRegNone, bytes, 4);
        // A second save cannot start while one is open.
        EXPECT_EQ(CreateRegistryKey(RootOf(*store), W("Other")), nullptr);
    }
    bool unreadable = false;
    // Looks up the parent, not New\Key, because a partial undo could leave the parent behind. The
    // flag tells an absent key from one that could not be read.
    EXPECT_EQ(OpenRegistryKey(RootOf(*store), W("New"), unreadable), nullptr);
    EXPECT_FALSE(unreadable) << "an absent key";
    EXPECT_FALSE(ReadStoredValue(RootOf(*store), W("New\\Key"), W("Mode")).has_value());
    // The store is usable again afterwards.
    EXPECT_NE(CreateRegistryKey(RootOf(*store), W("Other")), nullptr);
}

TEST(PresetRegistryStore, EmptyPathPartsAreSkipped)
{
    ScratchFolder folder;
    auto store = CRegistryStore::Open((folder.Path() / "r.db").string(), false);
    ASSERT_NE(store, nullptr);
    // Unescaped, the path is \A\\B\, with a leading, a doubled and a trailing separator. Dropping
    // the empty parts leaves A\B.
    WriteStoredValue(RootOf(*store), W("\\A\\\\B\\"), W("V"), kRegNone, {9});
    EXPECT_TRUE(ReadStoredValue(RootOf(*store), W("A\\B"), W("V")).has_value());
    // An empty path has no parts at all, so the value belongs to the root key itself.
    WriteStoredValue(RootOf(*store), W(""), W("Top"), kRegNone, {8});
    EXPECT_TRUE(ReadStoredValue(RootOf(*store), W(""), W("Top")).has_value());
}

const CadenzChar* const kPairNames[] = {CADENZ_TEXT("First"), CADENZ_TEXT("Second")};
const CadenzChar kPairTypes[] = CADENZ_TEXT("INT INT");

// A preset of two values that one save gives the same number.
int32_t SavePair(CRegistryStore& store, int32_t n)
{
    int32_t first = n;
    int32_t second = n;
    const CPresetSlot slots[] = {first, second};
    return SavePresetValues(nullptr, CADENZ_TEXT("Pair"), RootOf(store), nullptr, kPairNames,
                            kPairTypes, slots);
}

// Both start at 0, a number the tests never save, so a 0 in the result means that value was not
// loaded.
std::pair<int32_t, int32_t> LoadPair(CRegistryStore& store)
{
    int32_t first = 0;
    int32_t second = 0;
    const CPresetSlot slots[] = {first, second};
    LoadPresetValues(nullptr, CADENZ_TEXT("Pair"), RootOf(store), nullptr, kPairNames,
                     kPairTypes, slots);
    return {first, second};
}

// Another process's save, made on a second connection just before the load
// reads its second value.
struct SaveBetweenReads {
    // Not owned. It must be a different connection from the one being traced.
    CRegistryStore* other;
    int valueReads = 0;
    // Stays -1 if the save was never attempted, which differs from both its failure (0) and its
    // success (1).
    int32_t result = -1;
};

// SQLite calls this as a traced statement starts to run, before it yields a row, so a save made
// here falls between the first and second value read.
int OnStatement(unsigned, void* context, void* statement, void*)
{
    auto& hook = *static_cast<SaveBetweenReads*>(context);
    const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(statement));
    // The counter moves only for statements that read the values table, as the earlier conditions
    // short-circuit. Comparing with exactly 2 makes the save run once.
    if (sql != nullptr && std::strstr(sql, "FROM registry_values") != nullptr &&
        ++hook.valueReads == 2)
        hook.result = SavePair(*hook.other, 2);
    return 0;
}

TEST(PresetRegistryStore, ALoadSeesOneSaveWhole)
{
    ScratchFolder folder;
    const std::string file = (folder.Path() / "r.db").string();
    auto store = CRegistryStore::Open(file, false);
    auto other = CRegistryStore::Open(file, false);
    ASSERT_NE(store, nullptr);
    ASSERT_NE(other, nullptr);
    // The save gives up soon instead of waiting out the load it is called from.
    sqlite3_busy_timeout(other->Database(), 50);
    ASSERT_EQ(SavePair(*store, 1), 1);

    SaveBetweenReads hook{other.get()};
    // Only the loading connection is traced, so the statements of the nested save do not call the
    // hook again.
    sqlite3_trace_v2(store->Database(), SQLITE_TRACE_STMT, OnStatement, &hook);
    // A load that let the save in between its reads would return the mixed pair (1, 2).
    EXPECT_EQ(LoadPair(*store), std::make_pair(1, 1));
    EXPECT_EQ(hook.valueReads, 2);
    // The save could not land while the load read; it does afterwards.
    EXPECT_EQ(hook.result, 0);
    // Tracing has to stop here, or the load below would go on counting in the hook.
    sqlite3_trace_v2(store->Database(), 0, nullptr, nullptr);
    EXPECT_EQ(SavePair(*other, 2), 1);
    EXPECT_EQ(LoadPair(*store), std::make_pair(2, 2));
}

}  // namespace

// A store whose values table has lost its key cannot take an upsert: the save
// must say it failed rather than report a save that stored nothing.
TEST(PresetRegistryStore, ASaveThatCannotStoreAValueFails)
{
    ScratchFolder folder;
    const std::string file = (folder.Path() / "r.db").string();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // Creates the values table beforehand without a unique key. SQLite rejects an upsert whose
    // conflict target matches no unique constraint.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE registry_values(key INTEGER NOT NULL, name TEXT NOT NULL,"
                           " type INTEGER NOT NULL, data BLOB NOT NULL);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);

    CadenzRegistry* registry = CadenzRegistryOpen(file.c_str(), 0);
    // Opening still succeeds with such a table, so the failure can only be reported by the save.
    ASSERT_NE(registry, nullptr);
    int32_t mode = 6;
    const CadenzChar* names[] = {CADENZ_TEXT("Mode")};
    const CPresetSlot slots[] = {mode};
    EXPECT_EQ(SavePresetValues(nullptr, CADENZ_TEXT("A"), CadenzRegistryRootKey(registry), nullptr,
                               names, CADENZ_TEXT("INT"), slots),
              0);
    CadenzRegistryClose(registry);
}
