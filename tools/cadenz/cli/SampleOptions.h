// -b and -e: the output's sample type, in sox's words.
#pragma once

#include <string_view>

#include <string>

// -b: a bit depth, as sox takes it (4 for ADPCM up to 64 for double).
int ParseBits(std::string_view text);
// -e: one of sox's encoding names; u-law is mu-law.
std::string ParseEncoding(std::string_view text);
