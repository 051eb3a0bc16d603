#include "tools/cadenz/audio/PcmPacking.h"

#include <sndfile.h>
#include <emmintrin.h>
#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define CADENZ_WIDE_PATHS 1
#endif

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// Samples a step on every path: two registers of four, or one of eight.
constexpr std::size_t kStep = 8;
// Steps a pass: a lane's count of samples beyond full scale stays well
// within its 32 bits (at most two a step).
constexpr std::size_t kStepsAPass = std::size_t{1} << 26;

// libsndfile's clipping writer scales by 2^31 in float, stores full scale
// at or beyond +-2^31, else rounds to the nearest integer (ties to even, as
// lrintf does in the default mode) and keeps the top bytes: a 16-bit sample
// is that value shifted right by 16, so it rounds down between steps. Its
// reader puts every size's integer in the top of a 32-bit word and divides
// by 2^31: exact for 16 and 24 bits; a 32-bit integer rounds to float
// first, as the C conversion does.
constexpr float kFullScale = 2147483648.0f;

__m128i ScaledWords(__m128 x)
{
    const __m128 scaled = _mm_mul_ps(x, _mm_set1_ps(kFullScale));
    // The conversion gives INT32_MIN beyond either end and for a NaN, as
    // lrintf does there; only the top end needs INT32_MAX instead.
    const __m128i top = _mm_castps_si128(_mm_cmpge_ps(scaled, _mm_set1_ps(kFullScale)));
    const __m128i words = _mm_cvtps_epi32(scaled);
    return _mm_or_si128(_mm_andnot_si128(top, words), _mm_and_si128(top, _mm_set1_epi32(INT32_MAX)));
}

// -1 in the lanes beyond full scale (a NaN is not).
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

// Four words' top three bytes in file order, in the low 12 bytes (SSE2
// has no byte shuffle: shifts within 64-bit lanes instead).
template <bool Big>
__m128i Triples(__m128i words)
{
    const __m128i v = Big ? _mm_and_si128(SwapBytes32(words), _mm_set1_epi32(0xFFFFFF)) : _mm_srli_epi32(words, 8);
    // Two samples to a 64-bit lane, the upper one moved down next to the lower.
    const __m128i lower = _mm_set_epi32(0, -1, 0, -1);
    const __m128i pairs = _mm_or_si128(_mm_and_si128(lower, v), _mm_srli_epi64(_mm_andnot_si128(lower, v), 8));
    // Then the upper lane's six bytes next to the lower lane's.
    const __m128i upper = _mm_srli_si128(_mm_unpackhi_epi64(_mm_setzero_si128(), pairs), 2);
    return _mm_or_si128(_mm_move_epi64(pairs), upper);
}

// The reverse: four samples' bytes at the low 12 bytes of v, as words.
template <bool Big>
__m128i WordsOfTriples(__m128i v)
{
    const __m128i pairs = _mm_unpacklo_epi64(v, _mm_srli_si128(v, 6));
    // Each lane's first sample to the top of its lower word, the second to
    // the top of its upper word.
    const int top = static_cast<int>(0xFFFFFF00);
    const __m128i lower = _mm_set_epi32(0, top, 0, top);
    const __m128i upper = _mm_set_epi32(top, 0, top, 0);
    const __m128i words = _mm_or_si128(_mm_and_si128(_mm_slli_epi64(pairs, 8), lower),
                                       _mm_and_si128(_mm_slli_epi64(pairs, 16), upper));
    return Big ? _mm_slli_epi32(SwapBytes32(words), 8) : words;
}

int64_t Sum(__m128i counts)
{
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), counts);
    return -(int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3]);
}

template <int Bytes, bool Big>
int64_t PackSse2(const float* x, std::size_t steps, unsigned char* out)
{
    __m128i beyond = _mm_setzero_si128();
    for (std::size_t s = 0; s < steps; ++s, x += kStep, out += kStep * Bytes) {
        const __m128 a = _mm_loadu_ps(x);
        const __m128 b = _mm_loadu_ps(x + 4);
        beyond = _mm_add_epi32(beyond, _mm_add_epi32(Beyond(a), Beyond(b)));
        const __m128i wa = ScaledWords(a);
        const __m128i wb = ScaledWords(b);
        auto* to = reinterpret_cast<__m128i*>(out);
        if constexpr (Bytes == 2) {
            const __m128i v = _mm_packs_epi32(_mm_srai_epi32(wa, 16), _mm_srai_epi32(wb, 16));
            _mm_storeu_si128(to, Big ? SwapBytes16(v) : v);
        } else if constexpr (Bytes == 3) {
            const __m128i ta = Triples<Big>(wa);
            const __m128i tb = Triples<Big>(wb);
            _mm_storeu_si128(to, _mm_or_si128(ta, _mm_slli_si128(tb, 12)));
            _mm_storel_epi64(to + 1, _mm_srli_si128(tb, 4));
        } else {
            _mm_storeu_si128(to, Big ? SwapBytes32(wa) : wa);
            _mm_storeu_si128(to + 1, Big ? SwapBytes32(wb) : wb);
        }
    }
    return Sum(beyond);
}

template <int Bytes, bool Big>
void UnpackSse2(const unsigned char* in, std::size_t steps, float* x)
{
    const __m128 scale = _mm_set1_ps(1.0f / kFullScale);
    for (std::size_t s = 0; s < steps; ++s, in += kStep * Bytes, x += kStep) {
        const auto* from = reinterpret_cast<const __m128i*>(in);
        __m128i wa;
        __m128i wb;
        if constexpr (Bytes == 2) {
            __m128i v = _mm_loadu_si128(from);
            if constexpr (Big)
                v = SwapBytes16(v);
            wa = _mm_unpacklo_epi16(_mm_setzero_si128(), v);
            wb = _mm_unpackhi_epi16(_mm_setzero_si128(), v);
        } else if constexpr (Bytes == 3) {
            // The second four from bytes 8 to 23: nothing read past the step.
            wa = WordsOfTriples<Big>(_mm_loadu_si128(from));
            wb = WordsOfTriples<Big>(_mm_srli_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)), 4));
        } else {
            wa = _mm_loadu_si128(from);
            wb = _mm_loadu_si128(from + 1);
            if constexpr (Big) {
                wa = SwapBytes32(wa);
                wb = SwapBytes32(wb);
            }
        }
        _mm_storeu_ps(x, _mm_mul_ps(_mm_cvtepi32_ps(wa), scale));
        _mm_storeu_ps(x + 4, _mm_mul_ps(_mm_cvtepi32_ps(wb), scale));
    }
}

#ifdef CADENZ_WIDE_PATHS
// The same operations, lane for lane, eight lanes wide.
using Shuffle = std::array<int8_t, 32>;

// Bytes 4k+1..4k+3 of each word (its top three) to bytes 3k..3k+2 in file
// order, in each half; the last four bytes of each half zero.
template <bool Big>
constexpr Shuffle TriplesShuffle()
{
    Shuffle s{};
    for (int half = 0; half < 2; ++half)
        for (int b = 0; b < 16; ++b) {
            const int k = b / 3;
            const int j = b % 3;
            s[16 * half + b] = static_cast<int8_t>(b < 12 ? 4 * k + (Big ? 3 - j : 1 + j) : -1);
        }
    return s;
}

// The reverse, from the first half's bytes 0..11 and the second's 4..15.
template <bool Big>
constexpr Shuffle WordsShuffle()
{
    Shuffle s{};
    for (int half = 0; half < 2; ++half)
        for (int b = 0; b < 16; ++b) {
            const int k = b / 4;
            const int j = b % 4 - 1;
            s[16 * half + b] = static_cast<int8_t>(j < 0 ? -1 : 4 * half + 3 * k + (Big ? 2 - j : j));
        }
    return s;
}

// Each word's bytes reversed (16- or 32-bit).
template <int Width>
constexpr Shuffle ReversedShuffle()
{
    Shuffle s{};
    for (int b = 0; b < 32; ++b)
        s[b] = static_cast<int8_t>(b - b % Width + Width - 1 - b % Width);
    return s;
}

template <bool Big>
constexpr Shuffle kTriplesOfWords = TriplesShuffle<Big>();
template <bool Big>
constexpr Shuffle kWordsOfTriples = WordsShuffle<Big>();
template <int Width>
constexpr Shuffle kReversed = ReversedShuffle<Width>();

template <const Shuffle& S>
__attribute__((target("avx2"))) __m256i Shuffled(__m256i v)
{
    return _mm256_shuffle_epi8(v, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(S.data())));
}

// The first half's shuffle alone.
template <const Shuffle& S>
__attribute__((target("avx2"))) __m128i Shuffled(__m128i v)
{
    return _mm_shuffle_epi8(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(S.data())));
}

__attribute__((target("avx2"))) __m256i ScaledWordsAvx2(__m256 x)
{
    const __m256 scaled = _mm256_mul_ps(x, _mm256_set1_ps(kFullScale));
    const __m256i top = _mm256_castps_si256(_mm256_cmp_ps(scaled, _mm256_set1_ps(kFullScale), _CMP_GE_OQ));
    return _mm256_blendv_epi8(_mm256_cvtps_epi32(scaled), _mm256_set1_epi32(INT32_MAX), top);
}

__attribute__((target("avx2"))) __m256i BeyondAvx2(__m256 x)
{
    const __m256 magnitude = _mm256_andnot_ps(_mm256_set1_ps(-0.0f), x);
    return _mm256_castps_si256(_mm256_cmp_ps(magnitude, _mm256_set1_ps(1.0f), _CMP_GT_OQ));
}

template <int Bytes, bool Big>
__attribute__((target("avx2"))) int64_t PackAvx2(const float* x, std::size_t steps, unsigned char* out)
{
    __m256i beyond = _mm256_setzero_si256();
    for (std::size_t s = 0; s < steps; ++s, x += kStep, out += kStep * Bytes) {
        const __m256 samples = _mm256_loadu_ps(x);
        beyond = _mm256_add_epi32(beyond, BeyondAvx2(samples));
        const __m256i words = ScaledWordsAvx2(samples);
        auto* to = reinterpret_cast<__m128i*>(out);
        if constexpr (Bytes == 2) {
            const __m256i top = _mm256_srai_epi32(words, 16);
            const __m128i v = _mm_packs_epi32(_mm256_castsi256_si128(top), _mm256_extracti128_si256(top, 1));
            _mm_storeu_si128(to, Big ? Shuffled<kReversed<2>>(v) : v);
        } else if constexpr (Bytes == 3) {
            // Each half's 12 bytes, then the second half's moved next to the first.
            const __m256i halves = Shuffled<kTriplesOfWords<Big>>(words);
            const __m256i v = _mm256_permutevar8x32_epi32(halves, _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7));
            _mm_storeu_si128(to, _mm256_castsi256_si128(v));
            _mm_storel_epi64(to + 1, _mm256_extracti128_si256(v, 1));
        } else {
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), Big ? Shuffled<kReversed<4>>(words) : words);
        }
    }
    alignas(32) int32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), beyond);
    int64_t sum = 0;
    for (const int32_t lane : lanes)
        sum -= lane;
    return sum;
}

template <int Bytes, bool Big>
__attribute__((target("avx2"))) void UnpackAvx2(const unsigned char* in, std::size_t steps, float* x)
{
    const __m256 scale = _mm256_set1_ps(1.0f / kFullScale);
    for (std::size_t s = 0; s < steps; ++s, in += kStep * Bytes, x += kStep) {
        const auto* from = reinterpret_cast<const __m128i*>(in);
        __m256i words;
        if constexpr (Bytes == 2) {
            const __m128i v = _mm_loadu_si128(from);
            words = _mm256_slli_epi32(_mm256_cvtepi16_epi32(Big ? Shuffled<kReversed<2>>(v) : v), 16);
        } else if constexpr (Bytes == 3) {
            // Bytes 0..15 and 8..23: nothing read past the step.
            const __m256i v = _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(from)),
                                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8)), 1);
            words = Shuffled<kWordsOfTriples<Big>>(v);
        } else {
            words = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in));
            if constexpr (Big)
                words = Shuffled<kReversed<4>>(words);
        }
        _mm256_storeu_ps(x, _mm256_mul_ps(_mm256_cvtepi32_ps(words), scale));
    }
}
#endif

using PackSteps = int64_t (*)(const float*, std::size_t, unsigned char*);
using UnpackSteps = void (*)(const unsigned char*, std::size_t, float*);

struct Kernels {
    PackSteps pack;
    UnpackSteps unpack;
};

template <int Bytes, bool Big>
Kernels KernelsFor(ESimdPath path)
{
#ifdef CADENZ_WIDE_PATHS
    if (path != ESimdPath::Generic && CpuRuns(ESimdPath::Avx2))
        return {&PackAvx2<Bytes, Big>, &UnpackAvx2<Bytes, Big>};
#endif
    (void)path;
    return {&PackSse2<Bytes, Big>, &UnpackSse2<Bytes, Big>};
}

// One loop per size and byte order, so that neither is asked per sample.
Kernels KernelsOf(const PcmLayout& layout)
{
    switch (layout.bytes) {
    case 2: return layout.bigEndian ? KernelsFor<2, true>(layout.path) : KernelsFor<2, false>(layout.path);
    case 3: return layout.bigEndian ? KernelsFor<3, true>(layout.path) : KernelsFor<3, false>(layout.path);
    default: return layout.bigEndian ? KernelsFor<4, true>(layout.path) : KernelsFor<4, false>(layout.path);
    }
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
    return {bytes, swapped == kLittleMachine, ChosenSimdPath()};
}

int64_t PackPcm(const float* samples, std::size_t n, const PcmLayout& layout, unsigned char* out)
{
    const PackSteps pack = KernelsOf(layout).pack;
    const std::size_t bytes = static_cast<std::size_t>(layout.bytes);
    const std::size_t steps = n / kStep;
    int64_t beyond = 0;
    for (std::size_t s = 0; s < steps; s += kStepsAPass)
        beyond += pack(samples + s * kStep, std::min(kStepsAPass, steps - s), out + s * kStep * bytes);
    const std::size_t i = steps * kStep;
    if (i < n) {
        // The last few through the same step, padded with silence.
        float last[kStep] = {};
        unsigned char packed[kStep * 4];
        std::memcpy(last, samples + i, (n - i) * sizeof(float));
        beyond += pack(last, 1, packed);
        std::memcpy(out + i * bytes, packed, (n - i) * bytes);
    }
    return beyond;
}

void UnpackPcm(const unsigned char* in, std::size_t n, const PcmLayout& layout, float* samples)
{
    const UnpackSteps unpack = KernelsOf(layout).unpack;
    const std::size_t bytes = static_cast<std::size_t>(layout.bytes);
    const std::size_t steps = n / kStep;
    unpack(in, steps, samples);
    const std::size_t i = steps * kStep;
    if (i < n) {
        unsigned char last[kStep * 4] = {};
        float unpacked[kStep];
        std::memcpy(last, in + i * bytes, (n - i) * bytes);
        unpack(last, 1, unpacked);
        std::memcpy(samples + i, unpacked, (n - i) * sizeof(float));
    }
}
