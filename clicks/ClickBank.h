// The built-in click bank: the 50 sounds among the module's resources.
#pragma once

#include <cstdint>

#include "clicks/ClickSamples.h"

// Sound `index` of the bank; NoSound for -1 and for an index whose number
// names no sound.
ClickSamples LoadBuiltInClick(int32_t index);
