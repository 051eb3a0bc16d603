// The registry back end's key operations on the registry stand-in. A root
// key handle is the address of a CRegistryStore. A key open for a save
// holds its write transaction, one open for a load its read transaction,
// until it is committed or closed.
#include <cstring>

#include "platform/posix/RegistryStore.h"
#include "presets/RegistryAccess.h"

namespace {

class CStoreKey : public CRegistryKeyAccess {
public:
    CStoreKey(CRegistryStore& store, int64_t key, bool inTransaction)
        : m_store(store), m_key(key), m_inTransaction(inTransaction)
    {
    }
    // A read transaction ends the same way: nothing was written in it.
    ~CStoreKey() override
    {
        if (m_inTransaction)
            m_store.Execute("ROLLBACK");
    }
    CStoreKey(const CStoreKey&) = delete;
    CStoreKey& operator=(const CStoreKey&) = delete;

    EQueryResult Query(const WideString& name, uint32_t* type, uint8_t* data,
                       uint32_t& size) override
    {
        CStatement query(m_store.Database(),
                         "SELECT type, data FROM registry_values WHERE key = ?1 AND name = ?2");
        if (!query.IsValid()) {
            // No values table is no value; busy or damaged is a failed read.
            m_bReadFailed = m_bReadFailed || sqlite3_errcode(m_store.Database()) != SQLITE_ERROR;
            return EQueryResult::Absent;
        }
        query.BindInteger(1, m_key);
        query.BindText(2, name);
        const int step = query.Step();
        if (step != SQLITE_ROW) {
            m_bReadFailed = m_bReadFailed || step != SQLITE_DONE;
            return EQueryResult::Absent;
        }
        const void* blob = sqlite3_column_blob(query.Get(), 1);
        const auto length = static_cast<uint32_t>(sqlite3_column_bytes(query.Get(), 1));
        if (type != nullptr)
            *type = static_cast<uint32_t>(sqlite3_column_int64(query.Get(), 0));
        // As the Win32 call does, a null buffer only asks for the size.
        const bool fits = data == nullptr || length <= size;
        if (data != nullptr && fits && length > 0)
            std::memcpy(data, blob, length);
        size = length;
        return fits ? EQueryResult::Found : EQueryResult::TooSmall;
    }

    void Set(const WideString& name, uint32_t type, const uint8_t* data, uint32_t size) override
    {
        // An existing value keeps the spelling of its name.
        CStatement upsert(m_store.Database(),
                          "INSERT INTO registry_values(key, name, type, data) "
                          "VALUES(?1, ?2, ?3, ?4) ON CONFLICT(key, name) "
                          "DO UPDATE SET type = excluded.type, data = excluded.data");
        if (!upsert.IsValid()) {
            m_bSetFailed = true;
            return;
        }
        upsert.BindInteger(1, m_key);
        upsert.BindText(2, name);
        upsert.BindInteger(3, type);
        static const uint8_t kNothing = 0;
        sqlite3_bind_blob(upsert.Get(), 4, size > 0 ? data : &kNothing, static_cast<int>(size),
                          SQLITE_TRANSIENT);
        if (upsert.Step() != SQLITE_DONE)
            m_bSetFailed = true;
    }

    // A value that could not be stored fails the whole save: nothing of it lands.
    bool Commit() override
    {
        if (!m_inTransaction)
            return !m_bSetFailed;
        m_inTransaction = false;
        if (!m_bSetFailed && m_store.Execute("COMMIT"))
            return true;
        m_store.Execute("ROLLBACK");
        return false;
    }

    bool ReadFailed() const override { return m_bReadFailed; }

private:
    CRegistryStore& m_store;
    int64_t m_key;
    bool m_inTransaction;
    bool m_bSetFailed = false;
    bool m_bReadFailed = false;
};

CRegistryStore& StoreOf(CadenzKey root)
{
    return *reinterpret_cast<CRegistryStore*>(root);
}

}  // namespace

std::unique_ptr<CRegistryKeyAccess> OpenRegistryKey(CadenzKey root, const WideString& path,
                                                    bool& unreadable)
{
    unreadable = false;
    CRegistryStore& store = StoreOf(root);
    // The key and all its values are read in one transaction, so a save
    // committed meanwhile by another connection is seen whole or not at all.
    // Inside a transaction already (a save of its own), the store reads there.
    const bool ownTransaction = sqlite3_get_autocommit(store.Database()) != 0;
    if (ownTransaction && !store.Execute("BEGIN")) {
        unreadable = true;
        return nullptr;
    }
    const std::optional<int64_t> key = store.FindKey(path, &unreadable);
    if (!key) {
        if (ownTransaction)
            store.Execute("ROLLBACK");
        return nullptr;
    }
    return std::make_unique<CStoreKey>(store, *key, ownTransaction);
}

std::unique_ptr<CRegistryKeyAccess> CreateRegistryKey(CadenzKey root, const WideString& path)
{
    CRegistryStore& store = StoreOf(root);
    // One transaction per save; a store already inside one is in use.
    if (store.IsReadOnly() || sqlite3_get_autocommit(store.Database()) == 0 ||
        !store.Execute("BEGIN IMMEDIATE"))
        return nullptr;
    const std::optional<int64_t> key = store.CreateKey(path);
    if (!key) {
        store.Execute("ROLLBACK");
        return nullptr;
    }
    return std::make_unique<CStoreKey>(store, *key, true);
}
