// An external click file, decoded by the data provider.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"
#include "clicks/ClickSamples.h"

// The file `name` as one channel at `rate`.
ClickSamples LoadClickFile(const CadenzChar* name, uint32_t rate);
