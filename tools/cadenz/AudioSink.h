// Where the stream's mixed output goes, block by block.
#pragma once

#include <cstdint>

class CAudioSink {
public:
    virtual ~CAudioSink() = default;
    virtual void Write(const float* interleaved, int64_t frames) = 0;
};
