// Allocation of the effect's click sample buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

// An array of `count` samples. A byte size that does not fit in 32 bits
// fails with std::bad_alloc on every build, as it does on 32-bit Windows.
inline double* NewClickSamples(uint64_t count)
{
    if (count > UINT32_MAX / sizeof(double))
        throw std::bad_alloc();
    return new double[static_cast<std::size_t>(count)];
}
