#include "presets/ProfileValues.h"

#include <vector>

#include "presets/TextForms.h"

namespace {

// Profile text is read into a buffer of this many units.
constexpr size_t kTextCapacity = 1024;
// Number texts pass through a 100-byte ANSI buffer before they are parsed.
constexpr size_t kNumberCapacity = 100;

}  // namespace

CProfileValues::CProfileValues(const WideString& path, const WideString& section, bool forSave)
    : m_access(OpenProfileAccess(path, section, forSave))
{
}

CProfileValues::CProfileValues(std::unique_ptr<CProfileAccess> access)
    : m_access(std::move(access))
{
}

void CProfileValues::LoadInteger(const WideString& name, int32_t& value)
{
    value = static_cast<int32_t>(m_access->ReadInteger(name, value));
}

double CProfileValues::ReadNumber(const WideString& name, double current)
{
    const WideString text = m_access->ReadText(name, FormatGeneral(current), kTextCapacity);
    return ParseDouble(WideView(text).substr(0, kNumberCapacity - 1));
}

void CProfileValues::LoadFloat(const WideString& name, float& value)
{
    value = static_cast<float>(ReadNumber(name, static_cast<double>(value)));
}

void CProfileValues::LoadDouble(const WideString& name, double& value)
{
    value = ReadNumber(name, value);
}

void CProfileValues::LoadString(const WideString& name, WideString& value)
{
    value = m_access->ReadText(name, WideString(), kTextCapacity);
}

void CProfileValues::LoadBytes(const WideString& name, CByteBlock& block)
{
    const int32_t count = static_cast<int32_t>(m_access->ReadInteger(SizeNameOf(name), 0));
    if (!AllocateByteBlock(block, count))
        return;
    // The platform may write part of a refused value; only a whole one counts.
    std::vector<uint8_t> bytes(static_cast<size_t>(block.m_nSize));
    if (m_access->ReadStruct(DataNameOf(name), bytes.data(), static_cast<uint32_t>(bytes.size())))
        std::copy(bytes.begin(), bytes.end(), block.m_pData);
}

void CProfileValues::SaveInteger(const WideString& name, int32_t value)
{
    m_access->WriteText(name, FormatInteger(value));
}

void CProfileValues::SaveFloat(const WideString& name, float value)
{
    m_access->WriteText(name, FormatGeneral(static_cast<double>(value)));
}

void CProfileValues::SaveDouble(const WideString& name, double value)
{
    m_access->WriteText(name, FormatGeneral(value));
}

void CProfileValues::SaveString(const WideString& name, const WideString& value)
{
    const size_t lineBreak = value.find_first_of(CADENZ_TEXT("\r\n"));
    m_access->WriteText(name, value.substr(0, lineBreak));
}

void CProfileValues::SaveBytes(const WideString& name, const CByteBlock& block)
{
    m_access->WriteText(SizeNameOf(name), FormatInteger(block.m_nSize));
    // A negative count or a missing array stores no bytes; a null pointer
    // would make the platform delete the key instead.
    static const uint8_t kNothing = 0;
    const bool empty = block.m_nSize <= 0 || block.m_pData == nullptr;
    m_access->WriteStruct(DataNameOf(name), empty ? &kNothing : block.m_pData,
                          empty ? 0u : static_cast<uint32_t>(block.m_nSize));
}

bool CProfileValues::FinishSave()
{
    return m_access->Flush();
}
