// Scratch places for the preset tests: a folder for profile files and a
// registry key to use as a root, both removed afterwards.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cadenz/cadenz.h"
#include "presets/RegistryAccess.h"
#include "presets/WideText.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>

#include "platform/posix/RegistryStore.h"
#endif

inline int ScratchNumber()
{
    static std::atomic<int> counter{0};
    return ++counter;
}

inline std::string ScratchTag()
{
#ifdef _WIN32
    const unsigned long pid = GetCurrentProcessId();
#else
    const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
    return std::to_string(pid) + "-" + std::to_string(ScratchNumber());
}

// A path from ASCII text. The win32 run time cannot convert narrow paths
// here (its codecvt does not link against the UCRT), so go through wide text.
inline std::filesystem::path PathOf(const char* text)
{
#ifdef _WIN32
    const WideString wide = WidenAscii(text);
    return std::filesystem::path(std::wstring(wide.begin(), wide.end()));
#else
    return std::filesystem::path(text);
#endif
}

inline WideString PathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    return path.wstring();
#else
    return path.u16string();
#endif
}

// Whole files through C stdio: the win32 run time's file streams are not
// safe to use here against the UCRT.
inline std::string ReadFileBytes(const std::filesystem::path& path)
{
#ifdef _WIN32
    FILE* file = _wfopen(path.c_str(), L"rb");
#else
    FILE* file = std::fopen(path.c_str(), "rb");
#endif
    std::string bytes;
    if (file == nullptr)
        return bytes;
    char buffer[4096];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, n);
    std::fclose(file);
    return bytes;
}

inline void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes)
{
#ifdef _WIN32
    FILE* file = _wfopen(path.c_str(), L"wb");
#else
    FILE* file = std::fopen(path.c_str(), "wb");
#endif
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
    std::fclose(file);
}

class ScratchFolder {
public:
    ScratchFolder()
        : m_path(PathOf(CADENZ_BINARY_DIR) / PathOf("presets-scratch") /
                 PathOf(ScratchTag().c_str()))
    {
        std::filesystem::create_directories(m_path);
    }
    ~ScratchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::filesystem::path Sub(const char* name) const { return m_path / PathOf(name); }
    WideString File(const char* name) const { return PathText(Sub(name)); }

private:
    std::filesystem::path m_path;
};

// A key (Windows) or a store (Linux) whose root the tests pass as rootKey.
class ScratchRegistry {
public:
    ScratchRegistry()
    {
#ifdef _WIN32
        const WideString tag = WidenAscii(ScratchTag());
        m_path = L"Software\\CadenzTests\\" + tag;
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                        nullptr, &m_key, nullptr);
#else
        m_file = m_folder.Sub("registry.db");
        m_store = CRegistryStore::Open(m_file.string(), false);
#endif
    }
    ~ScratchRegistry()
    {
#ifdef _WIN32
        if (m_readOnly != nullptr)
            RegCloseKey(m_readOnly);
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
#endif
    }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    CadenzKey Root() const
    {
#ifdef _WIN32
        return reinterpret_cast<CadenzKey>(m_key);
#else
        return reinterpret_cast<CadenzKey>(m_store.get());
#endif
    }

    // A root below which no preset key can be created: on Linux the same
    // store opened read-only, on Windows a volatile key, below which no
    // lasting key may be made.
    CadenzKey UnwritableRoot()
    {
#ifdef _WIN32
        if (m_readOnly == nullptr)
            RegCreateKeyExW(m_key, L"Volatile", 0, nullptr, REG_OPTION_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &m_readOnly, nullptr);
        return reinterpret_cast<CadenzKey>(m_readOnly);
#else
        if (m_readOnly == nullptr)
            m_readOnly = CRegistryStore::Open(m_file.string(), true);
        return reinterpret_cast<CadenzKey>(m_readOnly.get());
#endif
    }

private:
#ifdef _WIN32
    std::wstring m_path;
    HKEY m_key = nullptr;
    HKEY m_readOnly = nullptr;
#else
    ScratchFolder m_folder;
    std::filesystem::path m_file;
    std::unique_ptr<CRegistryStore> m_store;
    std::unique_ptr<CRegistryStore> m_readOnly;
#endif
};

struct StoredValue {
    uint32_t type = 0;
    std::vector<uint8_t> bytes;
};

// A value as another program sees it; nothing when the key or value is absent.
inline std::optional<StoredValue> ReadStoredValue(CadenzKey root, const WideString& path,
                                                  const WideString& name)
{
    bool unreadable = false;
    std::unique_ptr<CRegistryKeyAccess> key = OpenRegistryKey(root, path, unreadable);
    if (key == nullptr)
        return std::nullopt;
    uint32_t size = 0;
    if (key->Query(name, nullptr, nullptr, size) == EQueryResult::Absent)
        return std::nullopt;
    StoredValue value;
    value.bytes.resize(size);
    key->Query(name, &value.type, value.bytes.data(), size);
    return value;
}

// Writes a value as another program would, with a type of its choice.
inline void WriteStoredValue(CadenzKey root, const WideString& path, const WideString& name,
                             uint32_t type, const std::vector<uint8_t>& bytes)
{
    std::unique_ptr<CRegistryKeyAccess> key = CreateRegistryKey(root, path);
    ASSERT_NE(key, nullptr);
    key->Set(name, type, bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_TRUE(key->Commit());
}
