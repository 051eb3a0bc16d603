/*
 * Keeps a tree of keys and their typed values in two SQLite tables, where a key row carries the id
 * of its parent. Unless read-only, opening a store creates the tables if they are missing. Finding
 * and creating keys both split the path at backslashes and walk down from the root id, one row per
 * part. Creating opens no transaction itself, so the caller must hold one and roll back on
 * failure.
 */
#include "platform/posix/RegistryStore.h"

#include <vector>

namespace {

// The root has no row: SQLite numbers the first key 1, so parent 0 stays free for it. The UNIQUE
// and PRIMARY KEY constraints are what INSERT OR IGNORE and the ON CONFLICT upsert of values rely
// on.
const char kSchema[] =
    "CREATE TABLE IF NOT EXISTS registry_keys("
    " id INTEGER PRIMARY KEY,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " UNIQUE(parent, name));"
    "CREATE TABLE IF NOT EXISTS registry_values("
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL COLLATE NOCASE,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " PRIMARY KEY(key, name));";

std::vector<WideString> SplitPath(WideView path)
{
    std::vector<WideString> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == WideView::npos)
            end = path.size();
        // Skips empty parts: "\A\\B\" gives A and B.
        if (end > start)
            parts.emplace_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

CStatement::CStatement(sqlite3* db, const char* sql)
{
    if (sqlite3_prepare_v2(db, sql, -1, &m_statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

void CStatement::BindText(int index, WideView text)
{
    // SQLite wants the length in bytes, and SQLITE_TRANSIENT makes it copy the text, so the
    // caller's buffer may go away before Step.
    sqlite3_bind_text16(m_statement, index, text.data(),
                        static_cast<int>(text.size() * sizeof(CadenzChar)), SQLITE_TRANSIENT);
}

void CStatement::BindInteger(int index, int64_t value)
{
    sqlite3_bind_int64(m_statement, index, value);
}

std::unique_ptr<CRegistryStore> CRegistryStore::Open(const std::string& path, bool readOnly)
{
    sqlite3* db = nullptr;
    const int flags = readOnly ? SQLITE_OPEN_READONLY
                               : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // NOMUTEX leaves out SQLite's own locking: two threads must not use this connection at once. A
    // failed open can still leave a handle, which needs closing.
    if (sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    std::unique_ptr<CRegistryStore> store(new CRegistryStore(db, readOnly));
    // Another process may hold the file for a moment during its save.
    sqlite3_busy_timeout(db, 5000);
    if (!readOnly && !store->Execute(kSchema))
        return nullptr;
    return store;
}

CRegistryStore::~CRegistryStore()
{
    sqlite3_close(m_db);
}

bool CRegistryStore::Execute(const char* sql)
{
    return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// Writes `failed` only when returning nothing, so the caller sets it to false beforehand.
std::optional<int64_t> CRegistryStore::FindKey(WideView path, bool* failed) const
{
    int64_t key = kRootKey;
    for (const WideString& part : SplitPath(path)) {
        CStatement find(m_db, "SELECT id FROM registry_keys WHERE parent = ?1 AND name = ?2");
        if (!find.IsValid()) {
            // A store without the tables (a new, empty file opened read-only)
            // holds no key; anything else (busy, damaged) is a failed read.
            if (failed != nullptr)
                *failed = sqlite3_errcode(m_db) != SQLITE_ERROR;
            return std::nullopt;
        }
        find.BindInteger(1, key);
        find.BindText(2, part);
        const int step = find.Step();
        if (step != SQLITE_ROW) {
            if (failed != nullptr)
                *failed = step != SQLITE_DONE;
            return std::nullopt;
        }
        key = sqlite3_column_int64(find.Get(), 0);
    }
    return key;
}

std::optional<int64_t> CRegistryStore::CreateKey(WideView path)
{
    int64_t key = kRootKey;
    for (const WideString& part : SplitPath(path)) {
        // A key that exists is ignored and still ends in SQLITE_DONE. No row is inserted then, so
        // the id comes from the SELECT below rather than from the last insert.
        CStatement insert(m_db,
                          "INSERT OR IGNORE INTO registry_keys(parent, name) VALUES(?1, ?2)");
        if (!insert.IsValid())
            return std::nullopt;
        insert.BindInteger(1, key);
        insert.BindText(2, part);
        if (insert.Step() != SQLITE_DONE)
            return std::nullopt;
        CStatement find(m_db, "SELECT id FROM registry_keys WHERE parent = ?1 AND name = ?2");
        find.BindInteger(1, key);
        find.BindText(2, part);
        if (find.Step() != SQLITE_ROW)
            return std::nullopt;
        key = sqlite3_column_int64(find.Get(), 0);
    }
    return key;
}
