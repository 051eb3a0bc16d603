// An external click file read into click samples, apart from telling the
// user: the effect shows the message itself, other hosts report it their way.
#pragma once

#include <cstdint>
#include <memory>

#include "cadenz/cadenz.h"

struct ClickFileSamples {
    std::unique_ptr<double[]> samples;
    uint32_t length = 0;
    // 0 when the file was read, else the string that says why it cannot be used.
    uint32_t messageId = 0;
};

// The whole file as one channel at `rate`, by the reader's rules (shorter
// than ten seconds, not empty).
ClickFileSamples ReadClickFile(const CadenzChar* name, uint32_t rate);
