// What a click source gives the stream: the click's samples, or the reason
// there are none, in which case the stream keeps the click it has.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "resources/ResourceIds.h"

enum class EClickLoad {
    Loaded,
    NoSound,     // no sound of that index: nothing to tell the user
    CannotOpen,  // the file is missing, not audio, or ten seconds or longer
    FileEmpty,
};

// The module string that tells the user why a click cannot be used; 0 when
// there is nothing to tell.
inline uint32_t ClickLoadMessage(EClickLoad result)
{
    if (result == EClickLoad::CannotOpen)
        return CADENZ_IDS_CANNOT_OPEN;
    if (result == EClickLoad::FileEmpty)
        return CADENZ_IDS_FILE_EMPTY;
    return 0;
}

struct ClickSamples {
    EClickLoad result = EClickLoad::NoSound;
    std::unique_ptr<double[]> samples;  // `count` of them when Loaded
    int32_t count = 0;
};

// An array of `count` samples. A byte size that does not fit in 32 bits
// fails with std::bad_alloc on every build, as it does on 32-bit Windows.
inline std::unique_ptr<double[]> NewClickSamples(uint64_t count)
{
    if (count > UINT32_MAX / sizeof(double))
        throw std::bad_alloc();
    return std::unique_ptr<double[]>(new double[static_cast<std::size_t>(count)]);
}
