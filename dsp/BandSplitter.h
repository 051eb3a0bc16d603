// The first stage: the mono mix of the input and the four-band splitter
// that hears it. The mix is the channels' sum from 0.0 in channel order, a
// sample that is not finite counting as 0, over the channel count.
// In: up to kMonoFrames frames to mix, planar (a host's descriptor) or
// interleaved; stretches of up to kStretch of them to split. Out: the mono
// mix, and each band's splitter output for a stretch, in Band(k) until the
// next Split.
// Thread: one at a time; the splitter's state runs on from call to call.
#pragma once

#include <cstdint>
#include <memory>

#include "core/BufferDescriptor.h"
#include "dsp/FilterBank.h"
#include "dsp/SimdPath.h"

class CBandSplitter {
public:
    static constexpr int kBands = 4;
    // Frames split in one call: the outputs of a stretch stay in cache
    // until the meters have taken them.
    static constexpr int32_t kStretch = 256;
    // Frames mixed in one call: a piece of the effect's block.
    static constexpr int32_t kMonoFrames = 20000;

    // The splitter's four filters, fresh, and the scratch; the widest
    // vector path the CPU runs.
    void Init();
    void Free();

    // The mono mix of frames [first, first + n) of `buffer` into Mono()[0..n-1],
    // n at most kMonoFrames.
    void MixPlanar(const CBufferDescriptor& buffer, int32_t first, int32_t n);
    // The same for n frames of `channels` interleaved samples.
    void MixInterleaved(const float* audio, int channels, int32_t n);
    // Splits Mono()[at..at+n-1], n at most kStretch, into Band(k)[0..n-1].
    void Split(int32_t at, int32_t n);
    // The same into out[k][0..n-1], n of any length: for a caller that keeps
    // the bands itself, without a copy from the scratch.
    void SplitInto(int32_t at, int32_t n, double* const* out);
    // The vector path from here on, if the CPU runs it: each gives the same bits.
    void UsePath(ESimdPath path);
    ESimdPath Path() const { return m_path; }

    const double* Mono() const { return m_pMono.get(); }
    const double* Band(int k) const { return m_pBands[k].get(); }
    const CFilterBank& Splitter() const { return m_Splitter; }
    // Doubles of the scratch Init allocates.
    static constexpr uint64_t kScratchDoubles = kMonoFrames + kBands * kStretch;

private:

    CFilterBank m_Splitter;
    std::unique_ptr<double[]> m_pMono;
    std::unique_ptr<double[]> m_pBands[kBands];
    ESimdPath m_path = ESimdPath::Generic;
};
