// Where the samples of a built-in sound lie in its resource bytes.
#pragma once

#include <cstddef>
#include <cstdint>

struct ClickData {
    const uint8_t* samples = nullptr;  // unsigned 8-bit, zero at 127
    uint32_t count = 0;
};

// The tag "data" is looked for at the first 300 byte offsets; the sample
// count follows it and the samples begin 8 bytes after the tag. The "fmt "
// chunk is not read. False when no tag is found or the samples would run
// past the end of the bytes.
bool LocateClickData(const uint8_t* bytes, std::size_t size, ClickData& data);

// Sample i = (byte i - 127) / 128.
void ConvertClickSamples(const ClickData& data, double* out);
