// Float samples packed into integer PCM bytes as libsndfile's clipping
// writer packs them, and unpacked as its reader unpacks them, eight at a
// time: the tool moves an integer file's data bytes (sf_write_raw,
// sf_read_raw) a block at a time, instead of libsndfile's one sample at a
// time in 8 KiB pieces. The bytes and the samples are the same.
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/SimdPath.h"

struct PcmLayout {
    int bytes = 0;  // 2, 3 or 4 per sample; 0: libsndfile converts (any other type)
    bool bigEndian = false;
    // The vector width the loops run at (Avx2 or wider: eight lanes, else
    // four); every path gives the same bytes and samples.
    ESimdPath path = ESimdPath::Generic;
};

// The layout of `format`'s samples (libsndfile's), where its data are plain
// integer PCM that the tool may pack; `swapped`: the file's byte order is
// not the machine's (SFC_RAW_DATA_NEEDS_ENDSWAP). Its path is
// ChosenSimdPath(), so CADENZ_SIMD caps it as it caps the analysis.
PcmLayout PackedLayoutOf(int format, bool swapped);

// n samples into n * layout.bytes bytes at `out`; returns how many were
// beyond full scale (a NaN counts for neither side).
int64_t PackPcm(const float* samples, std::size_t n, const PcmLayout& layout, unsigned char* out);

// n samples of `layout` at `in` as libsndfile's reader gives them: the
// integer over 2^15, 2^23 or 2^31.
void UnpackPcm(const unsigned char* in, std::size_t n, const PcmLayout& layout, float* samples);
