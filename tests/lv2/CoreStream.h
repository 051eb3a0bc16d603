// The core run as the cadenz tool runs it: the stream opening of the
// module, then blocks of 16 384 frames through the stream frame.
#pragma once

#include <cstdint>
#include <string>

#include "TestHost.h"

namespace cadenz::test {

struct CoreSettings {
    double quality = 2.0;
    double volume = 1.0;
    int32_t sound = 0;
    int32_t modulation = 1;
    std::string clickFile;  // when set, the click source is this file
};

Channels RunCore(const Channels& in, uint32_t rate, const CoreSettings& settings);

}  // namespace cadenz::test
