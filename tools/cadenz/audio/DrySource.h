// The input of a run, read again from its start: where the clipping guard
// finds the samples of each run of the mix that was the input unchanged
// (most of a track: a click sounds only now and then), so that its held
// file need not keep them.
#pragma once

#include <cstddef>

class CDrySource {
public:
    virtual ~CDrySource() = default;
    // Back to the first sample. A file error when the input is no longer
    // what was read: its samples would not be the ones the mix was made of.
    virtual void Rewind() = 0;
    // Up to n interleaved samples, as they came the first time; fewer only
    // at the end.
    virtual std::size_t Read(float* samples, std::size_t n) = 0;
    // A file error when the input changed since Rewind.
    virtual void Check() = 0;
};
