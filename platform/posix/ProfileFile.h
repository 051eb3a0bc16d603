// Our own profile-file reader and writer with the behaviour of the Win32
// private-profile calls that the profile back end relies on. The file is
// read once when opened; the writes of one save replace it at once.
#pragma once

#include <string>

#include "platform/posix/IniDocument.h"
#include "platform/posix/TextEncoding.h"
#include "presets/ProfileAccess.h"

class CProfileFile : public CProfileAccess {
public:
    CProfileFile(const WideString& path, const WideString& section);

    uint32_t ReadInteger(const WideString& key, int32_t fallback) override;
    WideString ReadText(const WideString& key, const WideString& fallback,
                        size_t capacity) override;
    bool ReadStruct(const WideString& key, uint8_t* bytes, uint32_t count) override;
    void WriteText(const WideString& key, const WideString& text) override;
    void WriteStruct(const WideString& key, const uint8_t* bytes, uint32_t count) override;
    // Replaces the file when something was written, in the encoding it was
    // read in. False, with the file left alone, when it existed but could
    // not be read, when its encoding cannot hold the text written, or when
    // it could not be replaced.
    bool Flush() override;

    // Hexadecimal bytes followed by their sum modulo 256, upper case.
    static WideString EncodeStruct(const uint8_t* bytes, uint32_t count);
    // Decimal, or hexadecimal after 0x, octal after 0o, binary after 0b,
    // with an optional sign; wraps modulo 2^32.
    static uint32_t ParseProfileInteger(WideView text);

private:
    std::string m_path;
    WideString m_section;
    CIniDocument m_document;
    EFileEncoding m_encoding = EFileEncoding::Ansi;
    // False when the file exists but could not be read.
    bool m_readable = true;
    // False for a missing or empty file: nothing in it to keep.
    bool m_holdsText = false;
    bool m_changed = false;
};
