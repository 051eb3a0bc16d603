#include "tools/cadenz/audio/PcmPacking.h"

#include <sndfile.h>
#include <emmintrin.h>

#include <algorithm>
#include <cstring>

namespace {

// libsndfile's clipping writer scales by 2^31 in float, stores full scale
// at or beyond +-2^31, else rounds to the nearest integer (ties to even, as
// lrintf does in the default mode) and keeps the top bytes: a 16-bit sample
// is that value shifted right by 16, so it rounds down between steps.
__m128i ScaledWords(__m128 x)
{
    const __m128 scaled = _mm_mul_ps(x, _mm_set1_ps(2147483648.0f));
    // The conversion gives INT32_MIN beyond either end and for a NaN, as
    // lrintf does there; only the top end needs INT32_MAX instead.
    const __m128i top = _mm_castps_si128(_mm_cmpge_ps(scaled, _mm_set1_ps(2147483648.0f)));
    const __m128i words = _mm_cvtps_epi32(scaled);
    return _mm_or_si128(_mm_andnot_si128(top, words), _mm_and_si128(top, _mm_set1_epi32(INT32_MAX)));
}

__m128i Beyond(__m128 x)
{
    const __m128 magnitude = _mm_andnot_ps(_mm_set1_ps(-0.0f), x);
    return _mm_castps_si128(_mm_cmpgt_ps(magnitude, _mm_set1_ps(1.0f)));
}

__m128i SwapBytes16(__m128i v)
{
    return _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
}

__m128i SwapBytes32(__m128i v)
{
    const __m128i halves = _mm_or_si128(_mm_slli_epi32(v, 16), _mm_srli_epi32(v, 16));
    return SwapBytes16(halves);
}

// Four samples' bytes at out; the lane counts of those beyond full scale
// are taken from `beyond` (each -1 per sample).
void PackFour(const float* x, const PcmLayout& layout, unsigned char* out, __m128i& beyond)
{
    const __m128 samples = _mm_loadu_ps(x);
    beyond = _mm_add_epi32(beyond, Beyond(samples));
    const __m128i words = ScaledWords(samples);
    if (layout.bytes == 2) {
        __m128i narrow = _mm_packs_epi32(_mm_srai_epi32(words, 16), _mm_setzero_si128());
        if (layout.bigEndian)
            narrow = SwapBytes16(narrow);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), narrow);
    } else if (layout.bytes == 4) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), layout.bigEndian ? SwapBytes32(words) : words);
    } else {
        alignas(16) uint32_t values[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(values), words);
        for (int k = 0; k < 4; ++k, out += 3) {
            const uint32_t v = values[k];
            const unsigned char top = static_cast<unsigned char>(v >> 24);
            const unsigned char middle = static_cast<unsigned char>(v >> 16);
            const unsigned char low = static_cast<unsigned char>(v >> 8);
            out[0] = layout.bigEndian ? top : low;
            out[1] = middle;
            out[2] = layout.bigEndian ? low : top;
        }
    }
}

// Four samples from their bytes, as the integer in the top of a 32-bit word
// (libsndfile reads every size so), then over 2^31: exact for 16 and 24
// bits; a 32-bit integer rounds to float first, as the C conversion does.
void UnpackFour(const unsigned char* in, const PcmLayout& layout, float* x)
{
    __m128i words;
    if (layout.bytes == 2) {
        __m128i narrow = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        if (layout.bigEndian)
            narrow = SwapBytes16(narrow);
        words = _mm_unpacklo_epi16(_mm_setzero_si128(), narrow);
    } else if (layout.bytes == 4) {
        words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        if (layout.bigEndian)
            words = SwapBytes32(words);
    } else {
        alignas(16) uint32_t values[4];
        for (int k = 0; k < 4; ++k, in += 3) {
            const uint32_t low = layout.bigEndian ? in[2] : in[0];
            const uint32_t top = layout.bigEndian ? in[0] : in[2];
            values[k] = (low << 8) | (uint32_t{in[1]} << 16) | (top << 24);
        }
        words = _mm_load_si128(reinterpret_cast<const __m128i*>(values));
    }
    const __m128 scale = _mm_set1_ps(1.0f / 2147483648.0f);
    _mm_storeu_ps(x, _mm_mul_ps(_mm_cvtepi32_ps(words), scale));
}

int64_t Sum(__m128i counts)
{
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
    return -(int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3]);
}

}  // namespace

PcmLayout PackedLayoutOf(int format, bool swapped)
{
    // The containers whose data chunk holds the samples as they are; the
    // packing test holds each to libsndfile's own bytes.
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_W64:
    case SF_FORMAT_RF64:
    case SF_FORMAT_AIFF:
    case SF_FORMAT_CAF:
    case SF_FORMAT_AU:
    case SF_FORMAT_RAW:
        break;
    default:
        return {};
    }
    int bytes = 0;
    switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_PCM_16:
        bytes = 2;
        break;
    case SF_FORMAT_PCM_24:
        bytes = 3;
        break;
    case SF_FORMAT_PCM_32:
        bytes = 4;
        break;
    default:
        return {};
    }
    constexpr bool kLittleMachine = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
    return {bytes, swapped == kLittleMachine};
}

int64_t PackPcm(const float* samples, std::size_t n, const PcmLayout& layout, unsigned char* out)
{
    const std::size_t step = static_cast<std::size_t>(layout.bytes);
    int64_t beyond = 0;
    std::size_t i = 0;
    while (n - i >= 4) {
        // A lane counts at most 2^30 samples a pass, well within its 32 bits.
        const std::size_t end = i + std::min<std::size_t>((n - i) & ~std::size_t{3}, std::size_t{1} << 30);
        __m128i counts = _mm_setzero_si128();
        for (; i < end; i += 4)
            PackFour(samples + i, layout, out + i * step, counts);
        beyond += Sum(counts);
    }
    if (i < n) {
        // The last few through the same four-wide path, padded with silence.
        float last[4] = {};
        unsigned char packed[16];
        std::memcpy(last, samples + i, (n - i) * sizeof(float));
        __m128i counts = _mm_setzero_si128();
        PackFour(last, layout, packed, counts);
        beyond += Sum(counts);
        std::memcpy(out + i * step, packed, (n - i) * step);
    }
    return beyond;
}

void UnpackPcm(const unsigned char* in, std::size_t n, const PcmLayout& layout, float* samples)
{
    const std::size_t step = static_cast<std::size_t>(layout.bytes);
    std::size_t i = 0;
    for (; n - i >= 4; i += 4)
        UnpackFour(in + i * step, layout, samples + i);
    if (i < n) {
        unsigned char last[16] = {};
        float unpacked[4];
        std::memcpy(last, in + i * step, (n - i) * step);
        UnpackFour(last, layout, unpacked);
        std::memcpy(samples + i, unpacked, (n - i) * sizeof(float));
    }
}
