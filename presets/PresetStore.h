// The value store: moves the values named by a type string between the
// caller's slots and the XML tree, the registry or a profile file.
#pragma once

#include <cstdint>
#include <span>

#include "cadenz/cadenz.h"
#include "presets/PresetSlot.h"

class enXml;

// The back end is the tree when node is given, else the registry when
// rootKey is given, else the profile file when profilePath is given, else
// none. names and slots pair with the type words in order; the walk stops
// when either runs out. A slot whose kind does not fit its type word is
// left alone.
// False when the chosen store could not be read (the registry stand-in busy
// beyond its time-out, or damaged): the slots then do not hold the preset
// and must not be taken for one. A preset that is simply absent is true.
bool LoadPresetValues(const CadenzChar* profilePath, const CadenzChar* section,
                      CadenzKey rootKey, enXml* node, std::span<const CadenzChar* const> names,
                      const CadenzChar* typeString, std::span<const CPresetSlot> slots);

// 0 when the registry key cannot be created or opened for writing (or its
// store refuses the save) or the profile file cannot be written, 1
// otherwise, also when no back end was chosen.
int32_t SavePresetValues(const CadenzChar* profilePath, const CadenzChar* section,
                         CadenzKey rootKey, enXml* node,
                         std::span<const CadenzChar* const> names, const CadenzChar* typeString,
                         std::span<const CPresetSlot> slots);
