#include "plugin/PresetRecord.h"

#include <array>
#include <cmath>
#include <span>

#include "core/SettingsSchema.h"
#include "plugin/SettingsRecord.h"
#include "presets/PresetStore.h"
#include "presets/WideText.h"

namespace {

// The half step puts a loaded value in the middle of its step of 1/32767.
double FromScaled(uint32_t n)
{
    return (static_cast<double>(n) + 0.5) / kFractionScale;
}

// Truncated toward zero into 64 bits, low 32 bits kept. Products beyond the
// 64-bit range and NaN give the x86 "integer indefinite", whose low bits
// are 0, instead of undefined behaviour.
uint32_t ToScaled(double value)
{
    const double product = value * kFractionScale;
    if (!(std::fabs(product) < 9223372036854775808.0))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(product)));
}

// The persisted fields in the form the store moves them, one slot each in
// the order of kPersistedFields.
struct StoredFields {
    // What a load finds where the store has nothing: fractions of 1, the
    // frequency modulation on, everything else 0.
    StoredFields() = default;
    explicit StoredFields(const CadenzSettings& settings)
        : fileName(ClickFileNameOf(settings)),
          volume(ToScaled(settings.ClickVolume)),
          mode(settings.Mode),
          preset(settings.Preset),
          presetUse(settings.PresetUse),
          quality(ToScaled(settings.Quality)),
          freqModulation(settings.FreqModulation)
    {
    }

    std::array<CPresetSlot, kPersistedFields.size()> Slots()
    {
        return {fileName, volume, mode, preset, presetUse, quality, freqModulation};
    }

    void StoreInto(CadenzSettings& record) const
    {
        SetClickFileName(record, fileName);
        record.ClickVolume = FromScaled(volume);
        record.Mode = mode;
        record.Preset = preset;
        record.PresetUse = presetUse;
        record.Quality = FromScaled(quality);
        record.FreqModulation = freqModulation;
    }

    WideString fileName;
    uint32_t volume = static_cast<uint32_t>(kFractionScale);
    int32_t mode = 0;
    int32_t preset = 0;
    int32_t presetUse = 0;
    uint32_t quality = static_cast<uint32_t>(kFractionScale);
    int32_t freqModulation = 1;
};

template <typename Load>
CadenzSettings* LoadRecord(Load load)
{
    CadenzSettings* record = AllocateSettings();
    if (record == nullptr)
        return nullptr;
    try {
        StoredFields fields;
        const auto slots = fields.Slots();
        // A store that could not be read gives no record: its defaults would
        // pass for the preset, and a host that saves next would replace it.
        if (!load(std::span<const CPresetSlot>(slots))) {
            FreeSettingsRecord(record);
            return nullptr;
        }
        fields.StoreInto(*record);
    } catch (...) {
        FreeSettingsRecord(record);
        throw;
    }
    return record;
}

template <typename Save>
int32_t SaveRecord(const CadenzSettings& settings, Save save)
{
    StoredFields fields(settings);
    const auto slots = fields.Slots();
    return save(std::span<const CPresetSlot>(slots));
}

}  // namespace

CadenzSettings* LoadPresetRecord(const CadenzChar* profilePath, const CadenzChar* section,
                                 CadenzKey rootKey)
{
    return LoadRecord([&](std::span<const CPresetSlot> slots) {
        return LoadPresetValues(profilePath, section, rootKey, nullptr, kPersistedNames,
                                PersistedTypeString(), slots);
    });
}

CadenzSettings* LoadPresetRecordXml(enXml* node)
{
    return LoadRecord([&](std::span<const CPresetSlot> slots) {
        return LoadPresetValues(nullptr, nullptr, nullptr, node, kPersistedNames,
                                PersistedTypeString(), slots);
    });
}

int32_t SavePresetRecord(const CadenzChar* profilePath, const CadenzChar* section,
                         CadenzKey rootKey, const CadenzSettings& settings)
{
    return SaveRecord(settings, [&](std::span<const CPresetSlot> slots) {
        return SavePresetValues(profilePath, section, rootKey, nullptr, kPersistedNames,
                                PersistedTypeString(), slots);
    });
}

int32_t SavePresetRecordXml(enXml* node, const CadenzSettings& settings)
{
    return SaveRecord(settings, [&](std::span<const CPresetSlot> slots) {
        return SavePresetValues(nullptr, nullptr, nullptr, node, kPersistedNames,
                                PersistedTypeString(), slots);
    });
}
