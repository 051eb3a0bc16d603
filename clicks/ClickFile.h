// An external click file, decoded by the data provider.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"
#include "clicks/ClickSamples.h"

// The record's click file as one channel at `rate`.
ClickSamples LoadClickFile(const CadenzSettings& settings, uint32_t rate);
