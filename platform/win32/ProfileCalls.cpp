// The profile back end's operations on the Win32 private-profile calls.
#include <windows.h>

#include <vector>

#include "presets/ProfileAccess.h"

namespace {

// Holds no file contents: each read or write is a call of its own that names the file again, so
// there is no batch of writes to replay.
class CWin32Profile : public CProfileAccess {
public:
    CWin32Profile(const WideString& path, const WideString& section)
        : m_path(path), m_section(section)
    {
    }

    uint32_t ReadInteger(const WideString& key, int32_t fallback) override
    {
        // The result is unsigned, so a fallback of -1 comes back as 4294967295.
        return GetPrivateProfileIntW(m_section.c_str(), key.c_str(), fallback, m_path.c_str());
    }

    WideString ReadText(const WideString& key, const WideString& fallback,
                        size_t capacity) override
    {
        std::vector<wchar_t> buffer(capacity, L'\0');
        // The returned length leaves out the terminator: with a capacity of 10, a longer value
        // comes back cut to 9 characters.
        const DWORD length =
            GetPrivateProfileStringW(m_section.c_str(), key.c_str(), fallback.c_str(),
                                     buffer.data(), static_cast<DWORD>(capacity), m_path.c_str());
        return WideString(buffer.data(), length < capacity ? length : capacity - 1);
    }

    bool ReadStruct(const WideString& key, uint8_t* bytes, uint32_t count) override
    {
        // Windows compares the stored size and checksum, and fails the call when either does not
        // match.
        return GetPrivateProfileStructW(m_section.c_str(), key.c_str(), bytes, count,
                                        m_path.c_str()) != FALSE;
    }

    void WriteText(const WideString& key, const WideString& text) override
    {
        // c_str() is never null, so empty text stores an empty value; a null pointer would delete
        // the key.
        WritePrivateProfileStringW(m_section.c_str(), key.c_str(), text.c_str(), m_path.c_str());
    }

    void WriteStruct(const WideString& key, const uint8_t* bytes, uint32_t count) override
    {
        // The cast is needed because the call takes a non-const pointer, though it only reads the
        // bytes.
        WritePrivateProfileStructW(m_section.c_str(), key.c_str(),
                                   const_cast<uint8_t*>(bytes), count, m_path.c_str());
    }

    // Each call above writes the file itself.
    bool Flush() override { return true; }

private:
    WideString m_path;
    WideString m_section;
};

}  // namespace

std::unique_ptr<CProfileAccess> OpenProfileAccess(const WideString& path,
                                                  const WideString& section, bool)
{
    return std::make_unique<CWin32Profile>(path, section);
}
