/*
 * Writes the text as UTF-8 and flushes it, without waiting for the user.
 */
#include "platform/MessageBox.h"

#include <cstdio>
#include <string>

#include "core/Utf16Text.h"

void ShowMessage(const CadenzChar* text)
{
    const std::string line = "cadenz: " + Utf16ToUtf8(text) + "\n";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}
