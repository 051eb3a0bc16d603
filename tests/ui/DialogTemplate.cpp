/*
 * Decodes the bytes of an extended dialog template into a DialogTemplate. Reader moves a cursor
 * through the buffer and remembers failure: a Get past the end yields zero and clears ok(), so
 * ParseDialogTemplate can read field after field and return the verdict at the end. Unwanted
 * fields are read too, since each read places the cursor for the next. On failure the output may
 * be partly filled.
 */
#include "DialogTemplate.h"

#include <cstring>

namespace {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool ok() const { return m_ok; }

    template <typename T>
    T Get()
    {
        T value{};
        if (m_at + sizeof(T) > m_size) {
            m_ok = false;
            return value;
        }
        std::memcpy(&value, m_data + m_at, sizeof(T));
        m_at += sizeof(T);
        return value;
    }
    std::wstring String()
    {
        std::wstring text;
        // Testing m_ok ends the loop even when the terminator is missing.
        for (wchar_t c = Get<wchar_t>(); m_ok && c != L'\0'; c = Get<wchar_t>())
            text.push_back(c);
        return text;
    }
    // A name or an ordinal; ordinals come back as "#n".
    std::wstring NameOrOrdinal()
    {
        const uint16_t first = Get<uint16_t>();
        if (first == 0x0000)
            return {};
        if (first == 0xFFFF)
            return L"#" + std::to_wstring(Get<uint16_t>());
        // The word was already the first character of a string, so step back and read it again as
        // text.
        m_at -= sizeof(uint16_t);
        return String();
    }
    // Rounds up to a multiple of four, 5 to 8 while 8 stays. Offsets count from the start of the
    // buffer, which must therefore be the start of the template.
    void AlignToDword() { m_at = (m_at + 3) & ~size_t{3}; }
    void Skip(size_t bytes) { m_at += bytes; }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
    bool m_ok = true;
};

std::wstring PredefinedClass(const std::wstring& name)
{
    static const wchar_t* const names[] = {L"Button", L"Edit", L"Static", L"ListBox",
                                           L"ScrollBar", L"ComboBox"};
    if (name.size() > 1 && name[0] == L'#') {
        const int ordinal = std::stoi(name.substr(1));
        // "#128" is 0x80 and gives Button, "#133" is 0x85 and gives ComboBox; other ordinals stay
        // in their "#n" form.
        if (ordinal >= 0x80 && ordinal <= 0x85)
            return names[ordinal - 0x80];
    }
    return name;
}

}  // namespace

bool ParseDialogTemplate(const uint8_t* data, size_t size, DialogTemplate& out)
{
    Reader in(data, size);
    if (in.Get<uint16_t>() != 1 || in.Get<uint16_t>() != 0xFFFF)
        return false;
    in.Get<uint32_t>();  // help id
    in.Get<uint32_t>();  // extended style
    out.style = in.Get<uint32_t>();
    const uint16_t count = in.Get<uint16_t>();
    out.x = in.Get<int16_t>();
    out.y = in.Get<int16_t>();
    out.cx = in.Get<int16_t>();
    out.cy = in.Get<int16_t>();
    in.NameOrOrdinal();  // menu
    in.NameOrOrdinal();  // class
    in.String();         // title
    // These fields are stored only with DS_SETFONT. Reading them regardless would shift every item
    // after them; without the style, pointSize and typeface are left untouched.
    if (out.style & DS_SETFONT) {
        out.pointSize = in.Get<uint16_t>();
        in.Get<uint16_t>();  // weight
        in.Get<uint8_t>();   // italic
        in.Get<uint8_t>();   // charset
        out.typeface = in.String();
    }
    // The ok() test keeps a truncated template from adding items up to a count it cannot back.
    for (uint16_t i = 0; i < count && in.ok(); ++i) {
        in.AlignToDword();
        DialogItem item{};
        in.Get<uint32_t>();  // help id
        in.Get<uint32_t>();  // extended style
        item.style = in.Get<uint32_t>();
        item.x = in.Get<int16_t>();
        item.y = in.Get<int16_t>();
        item.cx = in.Get<int16_t>();
        item.cy = in.Get<int16_t>();
        item.id = in.Get<uint32_t>();
        item.className = PredefinedClass(in.NameOrOrdinal());
        item.text = in.NameOrOrdinal();
        in.Skip(in.Get<uint16_t>());  // creation data
        out.items.push_back(item);
    }
    return in.ok();
}
