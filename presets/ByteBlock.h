// The slot of an "LSS" entry: a counted array of bytes that the caller owns
// and releases with delete[].
#pragma once

#include <cstdint>

struct CByteBlock {
    int32_t m_nSize;
    uint8_t* m_pData;
};

// The largest count a load accepts; outside 0 to this, a load gives an
// empty block.
constexpr int32_t kMaxByteBlockSize = 16 * 1024 * 1024;

// Sets the block to a new zero-filled array of count bytes; a count out of
// range, or no memory, gives a count of 0 with a new empty array. The old
// array is not looked at. False when the count was refused.
bool AllocateByteBlock(CByteBlock& block, int32_t count);
