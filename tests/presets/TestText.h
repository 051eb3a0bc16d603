// Text helpers shared by the preset tests, and this module's schema as the
// tests spell it out for themselves.
#pragma once

#include "presets/WideText.h"

inline WideString W(const char* text)
{
    return WidenAscii(text);
}

inline const CadenzChar* const kSchemaNames[] = {
    CADENZ_TEXT("ClickFileName"), CADENZ_TEXT("ClickVolume"), CADENZ_TEXT("Mode"),
    CADENZ_TEXT("Preset"),        CADENZ_TEXT("PresetUse"),   CADENZ_TEXT("Quality"),
    CADENZ_TEXT("FreqModulation")};
inline const CadenzChar kSchemaTypes[] = CADENZ_TEXT("STRING DWORD DWORD DWORD DWORD DWORD INT");
