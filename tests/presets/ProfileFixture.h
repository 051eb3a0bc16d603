// The preset of the cross-build profile fixtures: written by one build's
// profile calls, read by the other build's tests.
#pragma once

#include <array>

#include "presets/PresetSlot.h"

struct ProfileFixture {
    static constexpr const CadenzChar* kSection = CADENZ_TEXT("Cadenz Preset");
    // The module's seven fields, then one of each type they lack.
    static const CadenzChar* const kTypes;
    static const std::array<const CadenzChar*, 10> kNames;
    // A file name code page 1252 holds, and one it does not.
    static constexpr const CadenzChar* kFileName = CADENZ_TEXT("C:\\Jos\u00E9\\click.wav");
    static constexpr const CadenzChar* kFileNameBeyondCodePage =
        CADENZ_TEXT("C:\\\u0417\u0432\u0443\u043A\\click.wav");

    // The values written; a fresh fixture starts with them.
    explicit ProfileFixture(const CadenzChar* fileName = kFileName);
    ProfileFixture(const ProfileFixture&) = delete;
    ProfileFixture& operator=(const ProfileFixture&) = delete;
    ~ProfileFixture() { delete[] gain.m_pData; }

    // All zero and empty, to load into.
    void Clear();
    std::array<CPresetSlot, 10> Slots();

    WideString fileName;
    uint32_t volume;
    int32_t mode;
    int32_t preset;
    int32_t presetUse;
    uint32_t quality;
    int32_t freqModulation;
    CByteBlock gain;
    float pan;
    double tempo;
};
