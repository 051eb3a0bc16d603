// The module's seven persisted fields as the store moves them, one slot
// each in schema order, starting from what a load leaves where the store has
// nothing. For the back ends' tests.
#pragma once

#include <cstdint>

#include "core/SettingsSchema.h"
#include "presets/PresetSlot.h"

struct SchemaValues {
    SchemaValues() = default;
    SchemaValues(const SchemaValues&) = delete;
    SchemaValues& operator=(const SchemaValues&) = delete;

    WideString fileName;
    uint32_t volume = 32767;
    int32_t mode = 0, preset = 0, presetUse = 0;
    uint32_t quality = 32767;
    int32_t freqModulation = 1;
    CPresetSlot slots[kPersistedFields.size()] = {fileName, volume,  mode,          preset,
                                                  presetUse, quality, freqModulation};
};
