// Text helpers shared by the preset tests.
#pragma once

#include "presets/WideText.h"

inline WideString W(const char* text)
{
    return WidenAscii(text);
}
