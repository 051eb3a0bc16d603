// The registry back end's key operations on the Win32 registry.
#include <windows.h>

#include "presets/RegistryAccess.h"

namespace {

// Owns one open registry handle: the destructor closes it, and copying is deleted so that no two
// objects close the same handle.
class CWin32Key : public CRegistryKeyAccess {
public:
    explicit CWin32Key(HKEY key) : m_key(key) {}
    ~CWin32Key() override { RegCloseKey(m_key); }
    CWin32Key(const CWin32Key&) = delete;
    CWin32Key& operator=(const CWin32Key&) = delete;

    EQueryResult Query(const WideString& name, uint32_t* type, uint8_t* data,
                       uint32_t& size) override
    {
        DWORD valueType = 0;
        // This variable carries the buffer's capacity in and the value's size in bytes out, so the
        // caller's size stays untouched when the value is absent.
        DWORD valueSize = size;
        const LONG result =
            RegQueryValueExW(m_key, name.c_str(), nullptr, &valueType, data, &valueSize);
        if (result != ERROR_SUCCESS && result != ERROR_MORE_DATA)
            return EQueryResult::Absent;
        size = valueSize;
        if (type != nullptr)
            *type = valueType;
        // TooSmall still reports type and size, so the caller can grow its buffer and ask again: a
        // 20-byte value queried with 8 bytes gives TooSmall and a size of 20.
        return result == ERROR_SUCCESS ? EQueryResult::Found : EQueryResult::TooSmall;
    }

    void Set(const WideString& name, uint32_t type, const uint8_t* data, uint32_t size) override
    {
        RegSetValueExW(m_key, name.c_str(), 0, type, data, size);
    }

    // Set hands each value straight to the registry, so nothing is buffered here.
    bool Commit() override { return true; }

private:
    HKEY m_key;
};

}  // namespace

std::unique_ptr<CRegistryKeyAccess> OpenRegistryKey(CadenzKey root, const WideString& path,
                                                    bool& unreadable)
{
    // The Win32 registry answers at once; a key it will not open loads the
    // defaults, as the host expects of the real module.
    unreadable = false;
    HKEY key = nullptr;
    if (RegOpenKeyExW(reinterpret_cast<HKEY>(root), path.c_str(), 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<CWin32Key>(key);
}

std::unique_ptr<CRegistryKeyAccess> CreateRegistryKey(CadenzKey root, const WideString& path)
{
    HKEY key = nullptr;
    // Opens the key if it exists, otherwise creates it along with missing parents. KEY_WRITE
    // carries no right to read values, so Query on this key would report Absent.
    if (RegCreateKeyExW(reinterpret_cast<HKEY>(root), path.c_str(), 0, nullptr,
                        REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return nullptr;
    return std::make_unique<CWin32Key>(key);
}
