/*
 * Reads a profile file once and answers questions about its sections from memory. Read decodes the
 * bytes, rejects binary data and collects the header names in file order, keeping the decoded
 * text. Find and List work on those names, while Value parses the kept text again with
 * CIniDocument. CheckProfileFile turns the flags and names into a verdict for callers that are
 * about to load or save a preset.
 */
#include "tools/cadenz/settings/ProfileSections.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "platform/posix/IniDocument.h"
#include "platform/posix/TextEncoding.h"
#include "tools/cadenz/cli/ToolError.h"

CProfileSections CProfileSections::Read(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileError(path, std::string("cannot read the preset file: ") + std::strerror(errno));
    std::ostringstream bytes;
    bytes << in.rdbuf();

    CProfileSections file;
    // The control character test runs on decoded text, not on bytes: in a two-byte encoding even
    // plain letters contain zero bytes.
    file.m_text = DecodeFileText(bytes.str()).text;
    // Control characters other than tab and line ends mark binary data (an
    // audio file given as the preset, say), never a profile file.
    for (const CadenzChar c : file.m_text) {
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
            file.m_bBinary = true;
            // Not empty and without names is the state CheckProfileFile refuses; left as empty,
            // the file would pass.
            file.m_bEmpty = false;
            return file;
        }
    }
    std::size_t start = 0;
    while (start < file.m_text.size()) {
        std::size_t end = file.m_text.find('\n', start);
        if (end == WideString::npos)
            end = file.m_text.size();
        // The store's reading of a line: a header starts with '[' and its
        // name runs to the last ']'.
        const WideView line = TrimSpaces(WideView(file.m_text).substr(start, end - start));
        // Any line with text counts, header or not, so text without a single header ends up
        // neither empty nor named.
        if (!line.empty())
            file.m_bEmpty = false;
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.rfind(']');
            // For "[A]" the last bracket is at 2 and the length is 1, giving "A"; "[a]b]" gives
            // "a]b". Without a closing bracket the name is the rest of the line.
            const std::size_t length = close == WideView::npos || close == 0 ? WideView::npos : close - 1;
            file.m_names.push_back(ToUtf8(TrimSpaces(line.substr(1, length))));
        }
        // After a last line without a line end this lies past the text's size, which ends the
        // loop.
        start = end + 1;
    }
    return file;
}

std::optional<std::string> CProfileSections::Find(const std::string& section) const
{
    const WideString wanted = FromUtf8(section);
    for (const std::string& name : m_names) {
        // The names were trimmed in Read, so the wanted one is trimmed too. With several matches
        // the first in the file wins.
        if (EqualNoCase(FromUtf8(name), TrimSpaces(wanted)))
            return name;
    }
    return std::nullopt;
}

std::optional<std::string> CProfileSections::Value(const std::string& section,
                                                   const std::string& key) const
{
    const CIniDocument document(m_text);
    const auto value = document.Find(FromUtf8(section), FromUtf8(key));
    if (!value)
        return std::nullopt;
    return ToUtf8(*value);
}

std::string CProfileSections::List() const
{
    std::string list;
    for (std::size_t i = 0; i < m_names.size(); ++i) {
        // Three names give "[A], [B] and [C]", two give "[A] and [B]".
        if (i > 0)
            list += i + 1 == m_names.size() ? " and " : ", ";
        list += "[" + m_names[i] + "]";
    }
    return list;
}

void CheckProfileFile(const CProfileSections& file, const std::string& path, bool forWriting)
{
    // A blank file passes, for saving as for loading, so a caller that needs a section must still
    // look for one.
    if (file.Empty() || (!file.Binary() && !file.Names().empty()))
        return;
    throw FileError(path, forWriting
                              ? "is not a profile file; --save-preset does not write into it"
                              : "is not a profile file (text with [section] lines and "
                                "key=value lines)");
}
