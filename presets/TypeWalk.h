// The walk over a type string: one type word, one name and one slot per
// entry, in order.
#pragma once

#include <functional>
#include <span>

#include "presets/PresetSlot.h"
#include "presets/WideText.h"

enum class EValueType { Uint, Dword, Int, Float, Double, String, Lss, Unknown };

// Type strings are worked on in a buffer of this many units, terminator
// included; longer ones are cut.
constexpr size_t kTypeStringCapacity = 1024;

// Case-insensitive; a word that matches none gives Unknown.
EValueType TypeOfWord(WideView word);

using EntryVisitor =
    std::function<void(EValueType type, const WideString& name, const CPresetSlot& slot)>;

// Calls visit for each entry until an empty entry, the end of the string or
// the end of the names or the slots. Unknown words are visited too, so that
// they use up their name and slot.
void WalkTypeString(const CadenzChar* typeString, std::span<const CadenzChar* const> names,
                    std::span<const CPresetSlot> slots, const EntryVisitor& visit);
