// The registry stand-in opened on arbitrary bytes as its database file,
// through the exports of the sanitized cadenz.so: open (read-only or not),
// load a preset, save it and load it back.
//
// Input: the file's bytes; the last byte chooses the open flags and the
// key path.
//
// Properties: no export crashes or leaks; on a database that SQLite finds
// intact, a save reported as done (1) loads back as the record that was
// saved. (A damaged file can hide its damage from SQLite until a later
// read; nothing above it can promise more there.)
#include <sqlite3.h>

#include <cstring>
#include <string>

#include "fuzz/support/Check.h"
#include "fuzz/support/PlugIn.h"
#include "fuzz/support/ScratchDir.h"

namespace {

const CadenzChar* const kPaths[] = {
    u"Software\\Cadenz\\Presets\\A", u"software\\CADENZ\\presets\\a", u"", u"\\\\A\\\\",
    u"Software\\Cadenz\\Presets\\B"};

// The fields a save stores; the file name up to its first null.
bool SameRecord(const CadenzSettings& a, const CadenzSettings& b)
{
    return std::u16string(a.ClickFileName) == std::u16string(b.ClickFileName) &&
           std::memcmp(&a.ClickVolume, &b.ClickVolume, sizeof a.ClickVolume) == 0 &&
           std::memcmp(&a.Quality, &b.Quality, sizeof a.Quality) == 0 && a.Mode == b.Mode &&
           a.Preset == b.Preset && a.PresetUse == b.PresetUse &&
           a.FreqModulation == b.FreqModulation;
}

bool IsIntact(const std::string& file)
{
    sqlite3* db = nullptr;
    bool intact = false;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
            sqlite3_step(check) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            intact = text != nullptr && std::strcmp(text, "ok") == 0 &&
                     sqlite3_step(check) == SQLITE_DONE;
        }
        sqlite3_finalize(check);
    }
    sqlite3_close(db);
    return intact;
}

// A record, or null when the store could not be read (a damaged file): a
// load then fails rather than pass the defaults off as the preset. An
// intact store always loads.
CadenzSettings* Load(const CadenzChar* path, CadenzKey root, bool intact)
{
    CadenzSettings* record = reinterpret_cast<CadenzSettings*>(1);
    const int32_t loaded = CPlugIn::Get().LoadPreset(nullptr, path, root, &record);
    FUZZ_CHECK(loaded == 1 || (loaded == 0 && !intact));
    FUZZ_CHECK((loaded == 1) == (record != nullptr));
    return record;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CPlugIn& plugIn = CPlugIn::Get();
    const uint8_t choice = size > 0 ? data[size - 1] : 0;
    const CScratchDir& scratch = CScratchDir::Get();
    const std::string file = scratch.Write("registry.db", data, size);
    FUZZ_CHECK(!file.empty());

    const bool intact = IsIntact(file);
    const uint32_t flags = (choice & 1) != 0 ? CADENZ_REGISTRY_READ_ONLY : 0;
    const CadenzChar* path = kPaths[(choice >> 1) % std::size(kPaths)];
    if (CadenzRegistry* registry = plugIn.RegistryOpen(file.c_str(), flags)) {
        const CadenzKey root = plugIn.RegistryRootKey(registry);
        FUZZ_CHECK(root != nullptr);
        CadenzSettings* record = Load(path, root, intact);
        if (record == nullptr) {
            plugIn.RegistryClose(registry);
            scratch.Clear();
            return 0;
        }
        // A value other than the stored one, so that a save that stores
        // nothing cannot pass for one that worked.
        record->Preset = static_cast<int32_t>(static_cast<uint32_t>(record->Preset) + 1u + choice);
        const int32_t saved = plugIn.SavePreset(nullptr, path, root, record);
        FUZZ_CHECK(saved == 0 || saved == 1);
        FUZZ_CHECK(flags == 0 || saved == 0);
        if (saved == 1 && intact) {
            CadenzSettings* back = Load(path, root, intact);
            FUZZ_CHECK(back != nullptr && SameRecord(*back, *record));
            plugIn.Free(back);
        }
        plugIn.Free(record);
        plugIn.RegistryClose(registry);
    }
    // The database, its journal and any write-ahead log.
    scratch.Clear();
    return 0;
}
