// The registry stand-in: a persistent store of keys and typed values in one
// SQLite file. Key and value names are compared with A-Z matching a-z;
// every save is one transaction, every load one read transaction. A root
// key handle designates a store.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "presets/WideText.h"

class CRegistryStore {
public:
    // Null when the file cannot be opened (or, unless read-only, created).
    static std::unique_ptr<CRegistryStore> Open(const std::string& path, bool readOnly);
    ~CRegistryStore();
    CRegistryStore(const CRegistryStore&) = delete;
    CRegistryStore& operator=(const CRegistryStore&) = delete;

    static constexpr int64_t kRootKey = 0;

    sqlite3* Database() const { return m_db; }
    bool IsReadOnly() const { return m_readOnly; }

    // The key at the backslash-separated path below the root; empty parts
    // are skipped, so the empty path is the root itself.
    // Nothing when the key is absent or cannot be read; `failed`, when
    // given, tells the second from the first.
    std::optional<int64_t> FindKey(WideView path, bool* failed = nullptr) const;
    // Creates missing keys; call inside a transaction.
    std::optional<int64_t> CreateKey(WideView path);

    bool Execute(const char* sql);

private:
    CRegistryStore(sqlite3* db, bool readOnly) : m_db(db), m_readOnly(readOnly) {}

    sqlite3* m_db;
    bool m_readOnly;
};

// A prepared statement that finalizes itself.
class CStatement {
public:
    CStatement(sqlite3* db, const char* sql);
    ~CStatement() { sqlite3_finalize(m_statement); }
    CStatement(const CStatement&) = delete;
    CStatement& operator=(const CStatement&) = delete;

    bool IsValid() const { return m_statement != nullptr; }
    sqlite3_stmt* Get() const { return m_statement; }
    void BindText(int index, WideView text);
    void BindInteger(int index, int64_t value);
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() { return m_statement != nullptr ? sqlite3_step(m_statement) : SQLITE_MISUSE; }

private:
    sqlite3_stmt* m_statement = nullptr;
};
