// The profile-file operations the profile back end relies on, for one
// section of one file; each build provides them (platform/).
#pragma once

#include <cstdint>
#include <memory>

#include "presets/WideText.h"

class CProfileAccess {
public:
    virtual ~CProfileAccess() = default;

    // The key's integer, or fallback when the key is absent or empty.
    virtual uint32_t ReadInteger(const WideString& key, int32_t fallback) = 0;
    // At most capacity - 1 units of the key's text, or of fallback when the
    // key is absent.
    virtual WideString ReadText(const WideString& key, const WideString& fallback,
                                size_t capacity) = 0;
    // True, with bytes filled, when the key holds exactly count bytes in the
    // structure encoding; bytes may be written even when false.
    virtual bool ReadStruct(const WideString& key, uint8_t* bytes, uint32_t count) = 0;

    // Create the file, section and key as needed; a later key with the same
    // name overwrites the earlier one.
    virtual void WriteText(const WideString& key, const WideString& text) = 0;
    virtual void WriteStruct(const WideString& key, const uint8_t* bytes, uint32_t count) = 0;
    // Called once after the writes of a save; false when they did not
    // reach the file.
    virtual bool Flush() = 0;
};

// forSave tells whether the access is for writes.
std::unique_ptr<CProfileAccess> OpenProfileAccess(const WideString& path,
                                                  const WideString& section, bool forSave);
