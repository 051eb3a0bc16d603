// The core run as the cadenz tool runs it: the stream opening of the
// module, then blocks of 16 384 frames through the stream frame.
#pragma once

#include <cstdint>
#include <string>

#include "TestHost.h"
#include "tools/cadenz/settings/ToolSettings.h"

namespace cadenz::test {

// The defaults are the tool's, which the plug-in shares.
struct CoreSettings {
    double quality = kToolQuality;
    double volume = kToolVolume;
    int32_t sound = kToolSound;
    int32_t modulation = 1;
    std::string clickFile;  // when set, the click source is this file
};

Channels RunCore(const Channels& in, uint32_t rate, const CoreSettings& settings);

}  // namespace cadenz::test
