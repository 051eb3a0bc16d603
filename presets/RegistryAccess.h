// The registry operations the registry back end relies on, for one open
// key; each build provides them (platform/).
#pragma once

#include <cstdint>
#include <memory>

#include "cadenz/cadenz.h"
#include "presets/WideText.h"

constexpr uint32_t kRegNone = 0;
constexpr uint32_t kRegDword = 4;

enum class EQueryResult { Found, TooSmall, Absent };

class CRegistryKeyAccess {
public:
    virtual ~CRegistryKeyAccess() = default;

    // Reads the value into data when it fits in size bytes and sets size to
    // the value's size; a null data only asks for the size (Found). type may
    // be null.
    virtual EQueryResult Query(const WideString& name, uint32_t* type, uint8_t* data,
                               uint32_t& size) = 0;
    virtual void Set(const WideString& name, uint32_t type, const uint8_t* data,
                     uint32_t size) = 0;
    // Ends a save; false when the values did not reach the store.
    virtual bool Commit() = 0;
    // True once a read failed for another reason than an absent value (a
    // store busy beyond its time-out, a damaged store): what was read
    // cannot stand for the preset.
    virtual bool ReadFailed() const { return false; }
};

// The key path (backslash-separated) below root, opened for reading; null
// when it cannot be opened, with `unreadable` set when that is because the
// store could not be read rather than because the key is absent.
std::unique_ptr<CRegistryKeyAccess> OpenRegistryKey(CadenzKey root, const WideString& path,
                                                    bool& unreadable);
// Created or opened for writing; null when that fails.
std::unique_ptr<CRegistryKeyAccess> CreateRegistryKey(CadenzKey root, const WideString& path);
