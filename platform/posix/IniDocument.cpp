/*
 * Keeps a profile as a list of lines, each with its raw text, its line end and what Parse found in
 * it. Find and Set work on the parsed names, and Text joins the raw parts again, so an unedited
 * document comes out exactly as it was read. A changed or added line goes through Parse too, which
 * keeps the names in step with the text.
 */
#include "platform/posix/IniDocument.h"

namespace {

constexpr size_t npos = static_cast<size_t>(-1);

}  // namespace

CIniDocument::Line CIniDocument::Parse(WideString text)
{
    Line line;
    const WideView trimmed = TrimSpaces(text);
    if (!trimmed.empty() && trimmed.front() == '[') {
        const size_t close = trimmed.rfind(']');
        line.isSection = true;
        // The last bracket ends the name, so "[Main] x" gives "Main"; without a closing bracket
        // the rest of the line is the name.
        line.name = WideString(
            TrimSpaces(trimmed.substr(1, close == WideView::npos || close == 0 ? npos : close - 1)));
    } else if (!trimmed.empty() && trimmed.front() != ';') {
        // Searched in the untrimmed text because valueStart is an offset into it: "Tempo = 120"
        // gives the name "Tempo" and valueStart 7. The first equals sign splits, so a value may
        // contain more of them. A line without one is a key with an empty value.
        const size_t equals = text.find('=');
        line.isKey = true;
        if (equals == WideString::npos) {
            line.name = WideString(trimmed);
            line.valueStart = text.size();
        } else {
            line.name = WideString(TrimSpaces(WideView(text).substr(0, equals)));
            line.valueStart = equals + 1;
        }
    }
    // Moved last, since trimmed is a view into text.
    line.text = std::move(text);
    return line;
}

CIniDocument::CIniDocument(WideView text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == WideView::npos)
            end = text.size();
        WideView raw = text.substr(start, end - start);
        WideString lineEnd;
        if (end < text.size()) {
            const bool crlf = !raw.empty() && raw.back() == '\r';
            if (crlf)
                raw.remove_suffix(1);
            lineEnd = crlf ? CADENZ_TEXT("\r\n") : CADENZ_TEXT("\n");
            if (m_lines.empty())
                m_newLine = lineEnd;
        }
        m_lines.push_back(Parse(WideString(raw)));
        m_lines.back().end = std::move(lineEnd);
        // Steps over the line feed; text that ends in one therefore gets no extra empty line.
        start = end + 1;
    }
}

void CIniDocument::Insert(size_t index, WideString text)
{
    // A last line read without a line end needs one now, or the new text would run on in the same
    // line.
    if (index > 0 && m_lines[index - 1].end.empty())
        m_lines[index - 1].end = m_newLine;
    Line line = Parse(std::move(text));
    line.end = m_newLine;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(index), std::move(line));
}

size_t CIniDocument::FindSection(WideView section) const
{
    for (size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].isSection && EqualNoCase(m_lines[i].name, TrimSpaces(section)))
            return i;
    }
    return npos;
}

std::optional<WideString> CIniDocument::Find(WideView section, WideView key) const
{
    const size_t header = FindSection(section);
    if (header == npos)
        return std::nullopt;
    for (size_t i = header + 1; i < m_lines.size() && !m_lines[i].isSection; ++i) {
        const Line& line = m_lines[i];
        if (!line.isKey || !EqualNoCase(line.name, TrimSpaces(key)))
            continue;
        WideView value = TrimSpaces(WideView(line.text).substr(line.valueStart));
        // The size check leaves a lone quote as it is, since it cannot be both the opening and the
        // closing one.
        if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return WideString(value);
    }
    return std::nullopt;
}

void CIniDocument::Set(WideView section, WideView key, WideView value)
{
    const WideString keyName(TrimSpaces(key));
    const WideString entry = keyName + CADENZ_TEXT("=") + WideString(value);
    size_t header = FindSection(section);
    if (header == npos) {
        // Puts an empty line before the new section unless the document is empty or already ends
        // in a blank line.
        if (!m_lines.empty() && !TrimSpaces(m_lines.back().text).empty())
            Insert(m_lines.size(), WideString());
        Insert(m_lines.size(),
               CADENZ_TEXT("[") + WideString(TrimSpaces(section)) + CADENZ_TEXT("]"));
        Insert(m_lines.size(), entry);
        return;
    }
    // Tracks the last line of the section that is not blank, comments included, so a new key goes
    // above the blank lines that separate it from the next header. In an empty section it follows
    // the header.
    size_t lastEntry = header;
    size_t i = header + 1;
    for (; i < m_lines.size() && !m_lines[i].isSection; ++i) {
        Line& line = m_lines[i];
        if (line.isKey && EqualNoCase(line.name, keyName)) {
            // The key keeps the spelling it was first written with.
            WideString lineEnd = std::move(line.end);
            // Parse returns a line without a line end, so the old one is saved before and put back
            // after.
            line = Parse(line.name + CADENZ_TEXT("=") + WideString(value));
            line.end = std::move(lineEnd);
            return;
        }
        if (!TrimSpaces(line.text).empty())
            lastEntry = i;
    }
    Insert(lastEntry + 1, entry);
}

WideString CIniDocument::Text() const
{
    WideString text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += line.end;
    }
    return text;
}
