/*
 * Keeps preset values as raw bytes under one registry key. The two factories open or create the
 * key and pass it to a CRegistryValues, which owns it from then on. Numbers load through
 * LoadFixed, while text and byte blocks ask for a size before they read. The saves meet in
 * SaveRaw, and FinishSave commits them. A byte block takes two values, a count and the data, and
 * the count is read first because it sizes the array.
 */
#include "presets/RegistryValues.h"

#include <cstring>
#include <vector>

std::unique_ptr<CValueBackEnd> CRegistryValues::OpenForLoad(CadenzKey root,
                                                            const WideString& path,
                                                            bool& unreadable)
{
    std::unique_ptr<CRegistryKeyAccess> key = OpenRegistryKey(root, path, unreadable);
    if (key == nullptr)
        return nullptr;
    return std::make_unique<CRegistryValues>(std::move(key));
}

std::unique_ptr<CValueBackEnd> CRegistryValues::CreateForSave(CadenzKey root,
                                                             const WideString& path)
{
    std::unique_ptr<CRegistryKeyAccess> key = CreateRegistryKey(root, path);
    if (key == nullptr)
        return nullptr;
    return std::make_unique<CRegistryValues>(std::move(key));
}

// width is at most 8, the size of the buffer. A stored value wider than width does not fit, so
// Query does not report Found and the slot keeps its value.
void CRegistryValues::LoadFixed(const WideString& name, void* value, uint32_t width)
{
    // Read through a buffer of our own: a value that does not fit must not
    // leave a partly written slot.
    uint8_t buffer[8] = {};
    uint32_t size = width;
    if (m_key->Query(name, nullptr, buffer, size) != EQueryResult::Found)
        return;
    // Query has set size to the stored length, so a 2-byte value replaces only the first 2 bytes
    // of a 4-byte slot.
    std::memcpy(value, buffer, size < width ? size : width);
}

void CRegistryValues::LoadInteger(const WideString& name, int32_t& value)
{
    LoadFixed(name, &value, sizeof value);
}

void CRegistryValues::LoadFloat(const WideString& name, float& value)
{
    LoadFixed(name, &value, sizeof value);
}

void CRegistryValues::LoadDouble(const WideString& name, double& value)
{
    LoadFixed(name, &value, sizeof value);
}

void CRegistryValues::LoadString(const WideString& name, WideString& value)
{
    uint32_t size = 0;
    // With null data this asks only for the size, which sets the buffer length for the second
    // query.
    if (m_key->Query(name, nullptr, nullptr, size) == EQueryResult::Absent)
        return;
    std::vector<uint8_t> bytes(size);
    // An empty value skips the second query and still sets the slot to empty text. If the value
    // has grown since the first query it no longer fits, and the slot stays as it was.
    if (size > 0 && m_key->Query(name, nullptr, bytes.data(), size) != EQueryResult::Found)
        return;
    // The units are put together low byte first, as SaveString writes them: 0x41 0x00 gives 'A'.
    // An odd last byte is dropped, so 5 bytes give 2 units.
    WideString text(size / 2, CadenzChar(0));
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<CadenzChar>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
    // Text stored by others as REG_SZ carries its terminator.
    while (!text.empty() && text.back() == 0)
        text.pop_back();
    value = text;
}

void CRegistryValues::LoadBytes(const WideString& name, CByteBlock& block)
{
    int32_t count = 0;
    uint32_t size = sizeof count;
    // The count must be exactly 4 bytes long; a shorter value is treated like a missing one.
    if (m_key->Query(SizeNameOf(name), nullptr, reinterpret_cast<uint8_t*>(&count), size) !=
            EQueryResult::Found ||
        size != sizeof count) {
        block.m_nSize = 0;
        block.m_pData = nullptr;
        return;
    }
    if (!AllocateByteBlock(block, count))
        return;
    std::vector<uint8_t> bytes(static_cast<size_t>(count));
    uint32_t dataSize = static_cast<uint32_t>(bytes.size());
    if (count > 0 &&
        m_key->Query(DataNameOf(name), nullptr, bytes.data(), dataSize) == EQueryResult::Found)
        std::memcpy(block.m_pData, bytes.data(), dataSize < bytes.size() ? dataSize : bytes.size());
}

void CRegistryValues::SaveRaw(const WideString& name, const void* data, uint32_t size)
{
    m_key->Set(name, kRegNone, static_cast<const uint8_t*>(data), size);
}

void CRegistryValues::SaveInteger(const WideString& name, int32_t value)
{
    SaveRaw(name, &value, sizeof value);
}

void CRegistryValues::SaveFloat(const WideString& name, float value)
{
    SaveRaw(name, &value, sizeof value);
}

void CRegistryValues::SaveDouble(const WideString& name, double value)
{
    SaveRaw(name, &value, sizeof value);
}

void CRegistryValues::SaveString(const WideString& name, const WideString& value)
{
    std::vector<uint8_t> bytes(value.size() * 2);
    for (size_t i = 0; i < value.size(); ++i) {
        const auto unit = static_cast<char16_t>(value[i]);
        bytes[2 * i] = static_cast<uint8_t>(unit & 0xFF);
        bytes[2 * i + 1] = static_cast<uint8_t>(unit >> 8);
    }
    SaveRaw(name, bytes.data(), static_cast<uint32_t>(bytes.size()));
}

void CRegistryValues::SaveBytes(const WideString& name, const CByteBlock& block)
{
    SaveInteger(SizeNameOf(name), block.m_nSize);
    const bool empty = block.m_nSize <= 0 || block.m_pData == nullptr;
    static const uint8_t kNothing = 0;
    SaveRaw(DataNameOf(name), empty ? &kNothing : block.m_pData,
            empty ? 0u : static_cast<uint32_t>(block.m_nSize));
}

// Set returns nothing, so a failed save shows only here.
bool CRegistryValues::FinishSave()
{
    return m_key->Commit();
}
