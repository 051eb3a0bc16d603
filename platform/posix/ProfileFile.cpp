#include "platform/posix/ProfileFile.h"

#include <memory>
#include <optional>
#include <vector>

#include <cerrno>

#include "platform/posix/AtomicFile.h"
#include "platform/posix/FileLock.h"
#include "presets/HexBytes.h"

namespace {

int DigitValue(CadenzChar c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

// A line break in a section or key name would add lines of its own.
bool FitsOnOneLine(WideView text)
{
    return text.find_first_of(CADENZ_TEXT("\r\n")) == WideView::npos;
}

}  // namespace

CProfileFile::CProfileFile(const WideString& path, const WideString& section)
    : m_path(ToUtf8(path)), m_section(section), m_contents(Read(m_path))
{
}

CProfileFile::CContents CProfileFile::Read(const std::string& path)
{
    CContents contents;
    const CFileRead file = ReadWholeFile(path);
    contents.readable = file.status != EReadStatus::Failed;
    contents.holdsText = !file.bytes.empty();
    if (file.status == EReadStatus::Read) {
        CDecodedText decoded = DecodeFileText(file.bytes);
        contents.document = CIniDocument(decoded.text);
        contents.encoding = decoded.encoding;
    }
    return contents;
}

uint32_t CProfileFile::ParseProfileInteger(WideView text)
{
    size_t i = 0;
    while (i < text.size() && text[i] <= ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    uint32_t base = 10;
    if (i + 1 < text.size() && text[i] == '0') {
        const CadenzChar marker = text[i + 1];
        if (marker == 'x' || marker == 'X')
            base = 16;
        else if (marker == 'o' || marker == 'O')
            base = 8;
        else if (marker == 'b' || marker == 'B')
            base = 2;
        if (base != 10)
            i += 2;
    }
    uint32_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = DigitValue(text[i]);
        if (digit >= static_cast<int>(base))
            break;
        value = value * base + static_cast<uint32_t>(digit);
    }
    return negative ? 0u - value : value;
}

uint32_t CProfileFile::ReadInteger(const WideString& key, int32_t fallback)
{
    const auto value = m_contents.document.Find(m_section, key);
    if (!value || value->empty())
        return static_cast<uint32_t>(fallback);
    return ParseProfileInteger(*value);
}

WideString CProfileFile::ReadText(const WideString& key, const WideString& fallback,
                                  size_t capacity)
{
    if (capacity == 0)
        return WideString();
    const auto value = m_contents.document.Find(m_section, key);
    WideString text = value ? *value : WideString(TrimSpaces(fallback));
    if (text.size() > capacity - 1)
        text.resize(capacity - 1);
    return text;
}

bool CProfileFile::ReadStruct(const WideString& key, uint8_t* bytes, uint32_t count)
{
    const auto value = m_contents.document.Find(m_section, key);
    if (!value || value->size() != static_cast<size_t>(count) * 2 + 2)
        return false;
    for (CadenzChar c : *value) {
        if (DigitValue(c) > 15)
            return false;
    }
    std::vector<uint8_t> decoded(static_cast<size_t>(count) + 1);
    DecodeHex(*value, decoded.data(), static_cast<int32_t>(decoded.size()));
    uint8_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum = static_cast<uint8_t>(sum + decoded[i]);
    if (sum != decoded[count])
        return false;
    std::copy(decoded.begin(), decoded.begin() + count, bytes);
    return true;
}

WideString CProfileFile::EncodeStruct(const uint8_t* bytes, uint32_t count)
{
    uint8_t sum = 0;
    for (uint32_t i = 0; i < count; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    return EncodeHex(bytes, static_cast<int32_t>(count)) + EncodeHex(&sum, 1);
}

void CProfileFile::WriteText(const WideString& key, const WideString& text)
{
    if (!FitsOnOneLine(m_section) || !FitsOnOneLine(key))
        return;
    const WideView line = WideView(text).substr(0, text.find_first_of(CADENZ_TEXT("\r\n")));
    Write(key, WideString(TrimSpaces(line)));
}

void CProfileFile::WriteStruct(const WideString& key, const uint8_t* bytes, uint32_t count)
{
    if (!FitsOnOneLine(m_section) || !FitsOnOneLine(key))
        return;
    Write(key, EncodeStruct(bytes, count));
}

void CProfileFile::Write(const WideString& key, WideString value)
{
    // Later reads through this object see the write at once.
    m_contents.document.Set(m_section, key, value);
    m_writes.emplace_back(key, std::move(value));
}

bool CProfileFile::Flush()
{
    if (m_writes.empty())
        return true;
    const auto writes = std::move(m_writes);
    m_writes.clear();
    const std::string target = ResolvedTarget(m_path);
    const std::optional<CFileLock> lock = CFileLock::Acquire(target, kLockBound);
    // A folder we cannot create the file in cannot take the save either:
    // let the replacement below fail with that reason.
    if (!lock && errno == EWOULDBLOCK)
        return false;
    if (lock)
        RemoveStaleTemporaries(target);
    // What other saves put there since this object read the file stays.
    m_contents = Read(target);
    for (const auto& [key, value] : writes)
        m_contents.document.Set(m_section, key, value);
    // A file we could not read holds what we would otherwise replace.
    if (!m_contents.readable)
        return false;
    const WideString text = m_contents.document.Text();
    std::optional<std::string> bytes = EncodeFileText(text, m_contents.encoding);
    // A new file is code page 1252, as the Win32 calls write one, unless
    // the text needs more: then UTF-16 with its mark, which they read as
    // Unicode. An existing file keeps its encoding, so what else it holds
    // stays byte for byte; text it cannot hold fails the save.
    if (!bytes && !m_contents.holdsText)
        bytes = EncodeFileText(text, EFileEncoding::Utf16Le);
    if (!bytes) {
        errno = EILSEQ;
        return false;
    }
    return ReplaceFileAtomically(target, *bytes);
}

std::unique_ptr<CProfileAccess> OpenProfileAccess(const WideString& path,
                                                  const WideString& section, bool)
{
    return std::make_unique<CProfileFile>(path, section);
}
