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
        line.name = WideString(
            TrimSpaces(trimmed.substr(1, close == WideView::npos || close == 0 ? npos : close - 1)));
    } else if (!trimmed.empty() && trimmed.front() != ';') {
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
        if (!raw.empty() && raw.back() == '\r')
            raw.remove_suffix(1);
        m_lines.push_back(Parse(WideString(raw)));
        start = end + 1;
    }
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
        if (!m_lines.empty() && !TrimSpaces(m_lines.back().text).empty())
            m_lines.push_back(Parse(WideString()));
        m_lines.push_back(Parse(CADENZ_TEXT("[") + WideString(TrimSpaces(section)) + CADENZ_TEXT("]")));
        m_lines.push_back(Parse(entry));
        return;
    }
    size_t lastEntry = header;
    size_t i = header + 1;
    for (; i < m_lines.size() && !m_lines[i].isSection; ++i) {
        Line& line = m_lines[i];
        if (line.isKey && EqualNoCase(line.name, keyName)) {
            // The key keeps the spelling it was first written with.
            line = Parse(line.name + CADENZ_TEXT("=") + WideString(value));
            return;
        }
        if (!TrimSpaces(line.text).empty())
            lastEntry = i;
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(lastEntry + 1), Parse(entry));
}

WideString CIniDocument::Text() const
{
    WideString text;
    for (const Line& line : m_lines) {
        text += line.text;
        text += CADENZ_TEXT("\r\n");
    }
    return text;
}
