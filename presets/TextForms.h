// The text forms of stored numbers, identical on both builds and
// independent of the caller's locale.
#pragma once

#include <cstdint>

#include "presets/WideText.h"

// Signed decimal, as "%d" prints it.
WideString FormatInteger(int32_t value);
// Six significant digits in the general format, as "%g" prints it.
WideString FormatGeneral(double value);

// As wcstol with base 10 where long has 32 bits: leading white space, an
// optional sign, digits up to the first other unit; no digits give 0, and
// text beyond the range gives the nearest limit.
int32_t ParseInteger(WideView text);
// As wcstod: leading white space, an optional sign, a decimal or
// hexadecimal number, "inf" or "nan"; no number gives 0, overflow gives
// an infinity and underflow 0.
double ParseDouble(WideView text);
// ParseDouble narrowed to single.
float ParseFloat(WideView text);
