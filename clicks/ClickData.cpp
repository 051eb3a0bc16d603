/*
 * Finds the samples inside a sound's resource bytes and converts them to doubles. ClickData only
 * points into the caller's bytes, so these must outlive the conversion.
 */
#include "clicks/ClickData.h"

#include <cstring>

namespace {
constexpr std::size_t kSearchPositions = 300;
}

bool LocateClickData(const uint8_t* bytes, std::size_t size, ClickData& data)
{
    for (std::size_t at = 0; at < kSearchPositions && at + 8 <= size; ++at) {
        if (std::memcmp(bytes + at, "data", 4) != 0)
            continue;
        const uint8_t* c = bytes + at + 4;
        const uint32_t count = static_cast<uint32_t>(c[0]) | static_cast<uint32_t>(c[1]) << 8 |
                               static_cast<uint32_t>(c[2]) << 16 |
                               static_cast<uint32_t>(c[3]) << 24;
        // Compared with the bytes left, because adding count to the offset could wrap; the loop
        // condition keeps at + 8 within size.
        if (count > size - (at + 8))
            return false;
        data.samples = bytes + at + 8;
        data.count = count;
        return true;
    }
    return false;
}

void ConvertClickSamples(const ClickData& data, double* out)
{
    // Byte 127 gives 0.0, byte 255 gives 1.0 and byte 0 gives -0.9921875.
    for (uint32_t i = 0; i < data.count; ++i)
        out[i] = (data.samples[i] - 127.0) * 0.0078125;
}
