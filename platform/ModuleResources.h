// The module's own resources: the built-in sounds and the string table.
// win32: the resources of cadenz.dll; posix: copies embedded at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "cadenz/cadenz.h"

// The bytes of one resource. They belong to the loaded module and stay
// valid for as long as it is loaded.
struct ModuleResourceBytes {
    const uint8_t* data = nullptr;
    std::size_t size = 0;
};

// Finds resource `number` of the named type (compared without regard to
// case). False when the module, the resource or its bytes are missing.
bool FindModuleResource(uint16_t number, const char* type, ModuleResourceBytes& bytes);

// Entry `id` of the string table; empty when there is none.
std::basic_string<CadenzChar> LoadModuleString(uint32_t id);
