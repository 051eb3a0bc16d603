// Settings records from stored presets and back: the code path of the
// preset exports, shared with the command-line tool.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"

class enXml;

// A new record (C run-time allocator) from the preset, defaults where the
// store finds nothing; null when out of memory or when the store could not
// be read (never its defaults, which would pass for the preset).
CadenzSettings* LoadPresetRecord(const CadenzChar* profilePath, const CadenzChar* section,
                                 CadenzKey rootKey);
CadenzSettings* LoadPresetRecordXml(enXml* node);
// The store's result: 0 when the registry key cannot be created, else 1.
int32_t SavePresetRecord(const CadenzChar* profilePath, const CadenzChar* section,
                         CadenzKey rootKey, const CadenzSettings& settings);
int32_t SavePresetRecordXml(enXml* node, const CadenzSettings& settings);
