/*
 * Allocates the arrays of byte blocks with the non-throwing new, so that running out of memory
 * comes back as false instead of an exception.
 */
#include "presets/ByteBlock.h"

#include <cstddef>
#include <new>

bool AllocateByteBlock(CByteBlock& block, int32_t count)
{
    if (count >= 0 && count <= kMaxByteBlockSize) {
        uint8_t* data = new (std::nothrow) uint8_t[static_cast<std::size_t>(count)]();
        if (data != nullptr) {
            block.m_nSize = count;
            block.m_pData = data;
            return true;
        }
    }
    block.m_nSize = 0;
    block.m_pData = new (std::nothrow) uint8_t[0];
    return false;
}
