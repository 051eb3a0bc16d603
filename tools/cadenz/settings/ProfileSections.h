// The sections of a profile file, read as the plug-in's profile store
// reads it (its decoding of the bytes, its matching of names), so that a
// missing section or a file that is no profile file can be named before
// the store quietly falls back on the defaults.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "presets/WideText.h"

class CProfileSections {
public:
    // A file error when the file cannot be read.
    static CProfileSections Read(const std::string& path);

    // Nothing but white space in it.
    bool Empty() const { return m_bEmpty; }
    // Not text at all; nothing else is read from it then.
    bool Binary() const { return m_bBinary; }
    const std::vector<std::string>& Names() const { return m_names; }
    // The section's name as the file spells it, compared as the store
    // compares (A-Z matching a-z); nothing when absent.
    std::optional<std::string> Find(const std::string& section) const;
    // The value of a key in a section, as the store would read it.
    std::optional<std::string> Value(const std::string& section, const std::string& key) const;
    // "A, B and C".
    std::string List() const;

private:
    WideString m_text;
    std::vector<std::string> m_names;
    bool m_bEmpty = true;
    bool m_bBinary = false;
};

// A usage of `path` as a preset file: a file error when it exists and holds
// something other than a profile file. `forWriting` words it for a save.
void CheckProfileFile(const CProfileSections& file, const std::string& path, bool forWriting);
