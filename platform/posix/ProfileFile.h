// Our own profile-file reader and writer with the behaviour of the Win32
// private-profile calls that the profile back end relies on. The file is
// read once when opened; the writes of one save replace it at once, under
// a lock on the file, applied to the file as it is then: saves of other
// sections, by other threads or processes, are never lost.
#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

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
    // Locks the file, reads it again and replaces it with the writes
    // applied, in the encoding it was read in. False, with the file left
    // alone and errno telling why, when the lock could not be had within
    // kLockBound (EWOULDBLOCK), when the file existed but could not be read,
    // when its encoding cannot hold the text written (EILSEQ), or when it
    // could not be replaced.
    bool Flush() override;

    // Saves take milliseconds; a lock held this long belongs to a program
    // that hangs, and the save fails rather than wait for it.
    static constexpr std::chrono::milliseconds kLockBound{10000};

    // Hexadecimal bytes followed by their sum modulo 256, upper case.
    static WideString EncodeStruct(const uint8_t* bytes, uint32_t count);
    // Decimal, or hexadecimal after 0x, octal after 0o, binary after 0b,
    // with an optional sign; wraps modulo 2^32.
    static uint32_t ParseProfileInteger(WideView text);

private:
    struct CContents {
        CIniDocument document;
        EFileEncoding encoding = EFileEncoding::Ansi;
        // False when the file exists but could not be read.
        bool readable = true;
        // False for a missing or empty file: nothing in it to keep.
        bool holdsText = false;
    };
    static CContents Read(const std::string& path);
    void Write(const WideString& key, WideString value);

    std::string m_path;
    WideString m_section;
    CContents m_contents;
    // The writes of this save, in order, replayed on the file as it is
    // when the save holds the lock.
    std::vector<std::pair<WideString, WideString>> m_writes;
};
