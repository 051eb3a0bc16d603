// Tells the user of a problem and returns once they have seen it.
// win32: a modal message box with an OK button; posix: one line on
// standard error, "cadenz: " and the text.
#pragma once

#include "cadenz/cadenz.h"

void ShowMessage(const CadenzChar* text);
