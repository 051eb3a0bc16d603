// The lines of a profile (INI) file, with the lookups and updates of the
// Win32 private-profile calls: section and key names compared with A-Z
// matching a-z, the first match wins, lines not touched stay as they were,
// line ends included.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "presets/WideText.h"

class CIniDocument {
public:
    CIniDocument() = default;
    explicit CIniDocument(WideView text);

    // The key's value with surrounding white space and one pair of matching
    // quotes removed; nothing when the section or key is absent.
    std::optional<WideString> Find(WideView section, WideView key) const;
    // Replaces the key's value, or adds the key at the end of its section,
    // or the section at the end of the document.
    void Set(WideView section, WideView key, WideView value);

    // The lines read, each with its own line end, and the lines added, with
    // the line end of the document's first line (CR LF when it has none).
    WideString Text() const;

private:
    struct Line {
        WideString text;
        // Set for section headers and key lines.
        WideString name;
        bool isSection = false;
        bool isKey = false;
        size_t valueStart = 0;
        // CR LF, LF, or nothing for a last line without one.
        WideString end;
    };

    static Line Parse(WideString text);
    // Inserts a new line before index, ending the line above it first.
    void Insert(size_t index, WideString text);
    // Index of the header line, or npos.
    size_t FindSection(WideView section) const;

    std::vector<Line> m_lines;
    WideString m_newLine = CADENZ_TEXT("\r\n");
};
