/*
 * Builds a preset with a known value in each of ten fields, and empties the same object so that a
 * load can fill it. Names, types and slots match by position, so a new field goes into the same
 * place in all three.
 */
#include "tests/presets/ProfileFixture.h"

#include <algorithm>
#include <cstring>

#include "core/SettingsSchema.h"

namespace {
const WideString kTypeText = WideString(PersistedTypeString()) + CADENZ_TEXT(" LSS FLOAT DOUBLE");
}

// Points into kTypeText, which must stay defined above it to be built first.
const CadenzChar* const ProfileFixture::kTypes = kTypeText.c_str();

const std::array<const CadenzChar*, 10> ProfileFixture::kNames = [] {
    std::array<const CadenzChar*, 10> names = {};
    std::copy(kPersistedNames.begin(), kPersistedNames.end(), names.begin());
    names[7] = CADENZ_TEXT("Gain");
    names[8] = CADENZ_TEXT("Pan");
    names[9] = CADENZ_TEXT("Tempo");
    return names;
}();

ProfileFixture::ProfileFixture(const CadenzChar* name)
    : fileName(name),
      volume(16383),
      mode(1),
      preset(10),
      presetUse(10),
      quality(4294967295u),
      freqModulation(0),
      gain{5, new uint8_t[5]{0xDE, 0xAD, 0xBE, 0xEF, 0x01}},
      pan(-0.25f),
      tempo(123.5)
{
}

void ProfileFixture::Clear()
{
    fileName.clear();
    volume = quality = 0;
    mode = preset = presetUse = freqModulation = 0;
    // Freed before the pointer is replaced; the destructor then deletes null, which does nothing.
    delete[] gain.m_pData;
    gain = CByteBlock{0, nullptr};
    pan = 0;
    tempo = 0;
}

std::array<CPresetSlot, 10> ProfileFixture::Slots()
{
    return {fileName, volume, mode, preset, presetUse, quality, freqModulation, gain, pan, tempo};
}
