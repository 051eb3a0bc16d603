#include "tests/presets/ProfileFixture.h"

#include <cstring>

const std::array<const CadenzChar*, 10> ProfileFixture::kNames = {
    CADENZ_TEXT("ClickFileName"), CADENZ_TEXT("ClickVolume"),    CADENZ_TEXT("Mode"),
    CADENZ_TEXT("Preset"),        CADENZ_TEXT("PresetUse"),      CADENZ_TEXT("Quality"),
    CADENZ_TEXT("FreqModulation"), CADENZ_TEXT("Gain"),          CADENZ_TEXT("Pan"),
    CADENZ_TEXT("Tempo")};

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
    delete[] gain.m_pData;
    gain = CByteBlock{0, nullptr};
    pan = 0;
    tempo = 0;
}

std::array<CPresetSlot, 10> ProfileFixture::Slots()
{
    return {fileName, volume, mode, preset, presetUse, quality, freqModulation, gain, pan, tempo};
}
