#include "plugin/PresetRecord.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <cmath>
#include <cstring>

#include "plugin/SettingsRecord.h"
#include "presets/PresetStore.h"
#include "presets/WideText.h"

namespace {

const std::array<const CadenzChar*, 7> kNames = {
    CADENZ_TEXT("ClickFileName"), CADENZ_TEXT("ClickVolume"), CADENZ_TEXT("Mode"),
    CADENZ_TEXT("Preset"),        CADENZ_TEXT("PresetUse"),   CADENZ_TEXT("Quality"),
    CADENZ_TEXT("FreqModulation")};
const CadenzChar kTypeString[] = CADENZ_TEXT("STRING DWORD DWORD DWORD DWORD DWORD INT");

constexpr uint32_t kScale = 32767;
constexpr size_t kFileNameUnits = sizeof(CadenzSettings::ClickFileName) / sizeof(CadenzChar) - 1;

// The half step puts a loaded value in the middle of its step of 1/32767.
double FromScaled(uint32_t n)
{
    return (static_cast<double>(n) + 0.5) / 32767.0;
}

// Truncated toward zero into 64 bits, low 32 bits kept. Products beyond the
// 64-bit range and NaN give the x86 "integer indefinite", whose low bits
// are 0, instead of undefined behaviour.
uint32_t ToScaled(double value)
{
    const double product = value * 32767.0;
    if (!(std::fabs(product) < 9223372036854775808.0))
        return 0;
    return static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(product)));
}

void CopyFileName(const WideString& text, CadenzChar (&target)[256])
{
    size_t units = text.size() < kFileNameUnits ? text.size() : kFileNameUnits;
    // Do not keep half of a surrogate pair where the text is cut.
    if (units < text.size() && units > 0) {
        const auto last = static_cast<char16_t>(text[units - 1]);
        if (last >= 0xD800 && last <= 0xDBFF)
            --units;
    }
    std::memcpy(target, text.data(), units * sizeof(CadenzChar));
    target[units] = 0;
}

template <typename Load>
CadenzSettings* LoadRecord(Load load)
{
    CadenzSettings* record = AllocateSettings();
    if (record == nullptr)
        return nullptr;
    record->FreqModulation = 1;
    WideString fileName;
    uint32_t volume = kScale;
    uint32_t quality = kScale;
    const std::array<CPresetSlot, 7> slots = {
        CPresetSlot(fileName),         CPresetSlot(volume),          CPresetSlot(record->Mode),
        CPresetSlot(record->Preset),   CPresetSlot(record->PresetUse), CPresetSlot(quality),
        CPresetSlot(record->FreqModulation)};
    try {
        load(std::span<const CPresetSlot>(slots));
    } catch (...) {
        FreeSettingsRecord(record);
        throw;
    }
    CopyFileName(fileName, record->ClickFileName);
    record->ClickVolume = FromScaled(volume);
    record->Quality = FromScaled(quality);
    return record;
}

template <typename Save>
int32_t SaveRecord(const CadenzSettings& settings, Save save)
{
    const CadenzChar* name = settings.ClickFileName;
    const CadenzChar* end = std::find(name, name + std::size(settings.ClickFileName), 0);
    WideString fileName(name, end);
    uint32_t volume = ToScaled(settings.ClickVolume);
    uint32_t quality = ToScaled(settings.Quality);
    int32_t mode = settings.Mode;
    int32_t preset = settings.Preset;
    int32_t presetUse = settings.PresetUse;
    int32_t freqModulation = settings.FreqModulation;
    const std::array<CPresetSlot, 7> slots = {
        CPresetSlot(fileName), CPresetSlot(volume),  CPresetSlot(mode),
        CPresetSlot(preset),   CPresetSlot(presetUse), CPresetSlot(quality),
        CPresetSlot(freqModulation)};
    return save(std::span<const CPresetSlot>(slots));
}

}  // namespace

CadenzSettings* LoadPresetRecord(const CadenzChar* profilePath, const CadenzChar* section,
                                 CadenzKey rootKey)
{
    return LoadRecord([&](std::span<const CPresetSlot> slots) {
        LoadPresetValues(profilePath, section, rootKey, nullptr, kNames, kTypeString, slots);
    });
}

CadenzSettings* LoadPresetRecordXml(enXml* node)
{
    return LoadRecord([&](std::span<const CPresetSlot> slots) {
        LoadPresetValues(nullptr, nullptr, nullptr, node, kNames, kTypeString, slots);
    });
}

int32_t SavePresetRecord(const CadenzChar* profilePath, const CadenzChar* section,
                         CadenzKey rootKey, const CadenzSettings& settings)
{
    return SaveRecord(settings, [&](std::span<const CPresetSlot> slots) {
        return SavePresetValues(profilePath, section, rootKey, nullptr, kNames, kTypeString,
                                slots);
    });
}

int32_t SavePresetRecordXml(enXml* node, const CadenzSettings& settings)
{
    return SaveRecord(settings, [&](std::span<const CPresetSlot> slots) {
        return SavePresetValues(nullptr, nullptr, nullptr, node, kNames, kTypeString, slots);
    });
}
