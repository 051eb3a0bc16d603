// Bytes as hexadecimal text: two digits per byte, high half first.
#pragma once

#include <cstdint>

#include "presets/WideText.h"

// Upper-case digits; a count of 0 or less gives the empty text.
WideString EncodeHex(const uint8_t* bytes, int32_t count);

// Decodes at most capacity bytes and returns how many were written. Any
// unit that is not a decimal digit counts as (unit - 55) modulo 16, so
// "a"-"f" read like "A"-"F"; a trailing odd unit is ignored.
int32_t DecodeHex(WideView text, uint8_t* bytes, int32_t capacity);
