// The profile (INI) reader and writer: arbitrary bytes as a profile file,
// then a few key writes as the profile back end makes them.
//
// Input: the file's bytes, optionally followed by "\n#edits\n" and lines
// "section|key|value" (UTF-8), the writes to make; without them one write
// is made.
//
// Properties: the writer's text reads back as the same text; a write is
// found where it was written and changes no other key; every key read back
// from the saved file equals what the document in memory holds.
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/ScratchDir.h"
#include "platform/posix/IniDocument.h"
#include "platform/posix/ProfileFile.h"
#include "platform/posix/TextEncoding.h"

namespace {

struct CEdit {
    WideString section;
    WideString key;
    WideString value;
};

struct CName {
    WideString section;
    WideString key;
};

constexpr std::string_view kEditMarker = "\n#edits\n";

// Writes only printable ASCII, so that the file's encoding can hold them;
// tabs and line breaks stay to reach the writer's own rules.
WideString EditText(std::string_view bytes)
{
    WideString text;
    for (char b : bytes) {
        const auto u = static_cast<unsigned char>(b);
        if ((u >= 0x20 && u < 0x7F) || u == '\t' || u == '\r' || u == '\n')
            text += static_cast<CadenzChar>(u);
    }
    return text;
}

std::vector<CEdit> ParseEdits(std::string_view text)
{
    std::vector<CEdit> edits;
    while (!text.empty() && edits.size() < 8) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const size_t bar1 = line.find('|');
        const size_t bar2 = bar1 == std::string_view::npos ? bar1 : line.find('|', bar1 + 1);
        if (bar2 == std::string_view::npos)
            continue;
        // "\r" and "\n" inside a field are written as "\\r" and "\\n".
        auto field = [](std::string_view f) {
            std::string out;
            for (size_t i = 0; i < f.size(); ++i) {
                if (f[i] == '\\' && i + 1 < f.size() && (f[i + 1] == 'r' || f[i + 1] == 'n')) {
                    out += f[++i] == 'r' ? '\r' : '\n';
                } else {
                    out += f[i];
                }
            }
            return EditText(out);
        };
        edits.push_back({field(line.substr(0, bar1)), field(line.substr(bar1 + 1, bar2 - bar1 - 1)),
                         field(line.substr(bar2 + 1))});
    }
    return edits;
}

bool FitsOnOneLine(WideView text)
{
    return text.find_first_of(CADENZ_TEXT("\r\n")) == WideView::npos;
}

// A key that the file format can hold as a key line of its own.
bool IsPlainKey(WideView key)
{
    const WideView name = TrimSpaces(key);
    return name.find('=') == WideView::npos &&
           (name.empty() || (name.front() != '[' && name.front() != ';'));
}

// The names a document's lines may define: every header and every key line
// under the header before it. Only used as names to look up.
std::vector<CName> NamesIn(WideView text)
{
    std::vector<CName> names;
    WideString section;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == WideView::npos)
            end = text.size();
        const WideView line = TrimSpaces(text.substr(start, end - start));
        start = end + 1;
        if (line.empty())
            continue;
        if (line.front() == '[') {
            const size_t close = line.rfind(']');
            section = WideString(TrimSpaces(line.substr(1, close == 0 ? WideView::npos : close - 1)));
            names.push_back({section, WideString()});
        } else {
            names.push_back({section, WideString(TrimSpaces(line.substr(0, line.find('='))))});
        }
    }
    return names;
}

WideString Unquoted(WideView value)
{
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return WideString(value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t marker = input.rfind(kEditMarker);
    const std::string_view fileBytes = input.substr(0, marker);
    std::vector<CEdit> edits;
    if (marker != std::string_view::npos)
        edits = ParseEdits(input.substr(marker + kEditMarker.size()));
    if (edits.empty())
        edits.push_back({CADENZ_TEXT("Cadenz"), CADENZ_TEXT("Quality"), CADENZ_TEXT("32767")});

    // The reader and writer in memory.
    const CDecodedText decoded = DecodeFileText(fileBytes);
    CIniDocument document(decoded.text);
    FUZZ_CHECK(CIniDocument(document.Text()).Text() == document.Text());

    // The file, written the way the profile back end writes: one open,
    // write and flush per save.
    const CScratchDir& scratch = CScratchDir::Get();
    const std::string path = scratch.Write(
        "profile.ini", reinterpret_cast<const uint8_t*>(fileBytes.data()), fileBytes.size());
    FUZZ_CHECK(!path.empty());
    const WideString widePath = FromUtf8(path);

    for (const CEdit& edit : edits) {
        {
            CProfileFile file(widePath, edit.section);
            file.WriteText(edit.key, edit.value);
            file.Flush();
        }
        // The same write in memory, with the rules the writer applies.
        if (!FitsOnOneLine(edit.section) || !FitsOnOneLine(edit.key))
            continue;
        const WideView value =
            TrimSpaces(WideView(edit.value).substr(0, edit.value.find_first_of(CADENZ_TEXT("\r\n"))));
        const std::vector<CName> before = NamesIn(document.Text());
        std::vector<std::optional<WideString>> old;
        for (const CName& name : before)
            old.push_back(document.Find(name.section, name.key));
        document.Set(edit.section, edit.key, value);
        if (!IsPlainKey(edit.key))
            continue;
        FUZZ_CHECK(document.Find(edit.section, edit.key) == Unquoted(value));
        for (size_t i = 0; i < before.size(); ++i) {
            const bool same = EqualNoCase(TrimSpaces(before[i].section), TrimSpaces(edit.section)) &&
                              EqualNoCase(TrimSpaces(before[i].key), TrimSpaces(edit.key));
            if (!same)
                FUZZ_CHECK(document.Find(before[i].section, before[i].key) == old[i]);
        }
    }

    // Every name of the document, read back from the saved file.
    const WideString absent = CADENZ_TEXT("\x01absent");
    const std::vector<CName> names = NamesIn(document.Text());
    std::optional<CProfileFile> reader;
    for (size_t i = 0; i < names.size() && i < 256; ++i) {
        if (i == 0 || names[i].section != names[i - 1].section)
            reader.emplace(widePath, names[i].section);
        const std::optional<WideString> expected = document.Find(names[i].section, names[i].key);
        const WideString read = reader->ReadText(names[i].key, absent, 1u << 20);
        FUZZ_CHECK(read == (expected ? *expected : TrimSpaces(absent)));
    }
    scratch.Clear();
    return 0;
}
