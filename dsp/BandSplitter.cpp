/*
 * Mixes input frames to mono and runs the four-band splitter over the result. Init allocates the
 * scratch and must come before the rest. Each mix call writes the mono scratch from index 0, over
 * the previous piece, so that piece must be split first. The filters carry state between calls, so
 * stretches have to be split in stream order and once each.
 */
#include "dsp/BandSplitter.h"

#include <emmintrin.h>

#include <cmath>
#include <iterator>

#include "dsp/SplitterCoefficients.h"

namespace {

// A stereo pair of frames, two at a time: x - x is 0 exactly for a finite
// x, so the mask keeps finite samples and zeroes the rest; the sum starts
// from 0.0 as the scalar one does.
void MixPairs(__m128d left, __m128d right, double* mono)
{
    const __m128d zero = _mm_setzero_pd();
    // Infinity minus itself and NaN minus itself are NaN, which equals nothing, so the mask for
    // such a sample is all zero bits.
    left = _mm_and_pd(left, _mm_cmpeq_pd(_mm_sub_pd(left, left), zero));
    right = _mm_and_pd(right, _mm_cmpeq_pd(_mm_sub_pd(right, right), zero));
    // Starting from zero matters for the sign: two samples of -0.0 would add up to -0.0, but give
    // 0.0 here as in MixFrame.
    _mm_storeu_pd(mono, _mm_div_pd(_mm_add_pd(_mm_add_pd(zero, left), right), _mm_set1_pd(2.0)));
}

// One frame, its samples given by sample(c).
template <class Sample>
double MixFrame(std::size_t channels, Sample sample)
{
    double sum = 0.0;
    for (std::size_t c = 0; c < channels; ++c) {
        const double x = sample(c);
        // One bad sample must not poison the resonators for good.
        sum += std::isfinite(x) ? x : 0.0;
    }
    // A sample counted as 0 still counts as a channel: NaN and 0.5 mix to 0.25. There must be at
    // least one channel.
    return sum / static_cast<double>(channels);
}

}  // namespace

void CBandSplitter::Init()
{
    static_assert(std::size(cadenz::kSplitterNum) == kBands);
    const double* den[kBands];
    const double* num[kBands];
    for (int k = 0; k < kBands; ++k) {
        den[k] = cadenz::kSplitterDen[k];
        num[k] = cadenz::kSplitterNum[k];
    }
    m_Splitter.Create(kBands, cadenz::kSplitterOrder, den, num);
    m_pMono = std::make_unique_for_overwrite<double[]>(kMonoFrames);
    for (auto& band : m_pBands)
        band = std::make_unique_for_overwrite<double[]>(kStretch);
    m_path = WidestSimdPath();
}

void CBandSplitter::UsePath(ESimdPath path)
{
    // A path the CPU cannot run leaves the current one in place, since its instructions would
    // fault.
    if (CpuRuns(path))
        m_path = path;
}

void CBandSplitter::Free()
{
    m_Splitter.Free();
    m_pMono.reset();
    for (auto& band : m_pBands)
        band.reset();
}

void CBandSplitter::MixPlanar(const CBufferDescriptor& buffer, int32_t first, int32_t n)
{
    const std::size_t channels = buffer.Channels();
    double* mono = m_pMono.get();
    int32_t i = 0;
    if (channels == 2) {
        const float* l = buffer.Channel(0) + first;
        const float* r = buffer.Channel(1) + first;
        for (; i + 2 <= n; i += 2) {
            // Loads exactly eight bytes, the two floats of this step, so nothing past the last
            // pair is read.
            const __m128d left = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(l + i))));
            const __m128d right = _mm_cvtps_pd(_mm_castpd_ps(_mm_load_sd(reinterpret_cast<const double*>(r + i))));
            MixPairs(left, right, mono + i);
        }
    }
    // Takes the odd last stereo frame, and all frames of other channel counts: for n = 5 in
    // stereo, the pairs cover 0 to 3 and this covers 4.
    for (; i < n; ++i)
        mono[i] = MixFrame(channels, [&](std::size_t c) { return buffer.Channel(c)[first + i]; });
}

void CBandSplitter::MixInterleaved(const float* audio, int channels, int32_t n)
{
    double* mono = m_pMono.get();
    int32_t i = 0;
    if (channels == 2) {
        for (; i + 2 <= n; i += 2, audio += 4) {
            const __m128 four = _mm_loadu_ps(audio);
            const __m128d first = _mm_cvtps_pd(four);
            const __m128d second = _mm_cvtps_pd(_mm_movehl_ps(four, four));
            // The load holds L0 R0 L1 R1, and the unpacking regroups it into L0 L1 and R0 R1, as
            // MixPairs wants.
            MixPairs(_mm_unpacklo_pd(first, second), _mm_unpackhi_pd(first, second), mono + i);
        }
    }
    const std::size_t count = static_cast<std::size_t>(channels);
    for (; i < n; ++i, audio += channels)
        mono[i] = MixFrame(count, [&](std::size_t c) { return static_cast<double>(audio[c]); });
}

void CBandSplitter::Split(int32_t at, int32_t n)
{
    double* bands[kBands];
    for (int k = 0; k < kBands; ++k)
        bands[k] = m_pBands[k].get();
    // The band buffers hold kStretch values and n is not checked, so a longer run needs SplitInto
    // with the caller's own arrays.
    SplitInto(at, n, bands);
}

void CBandSplitter::SplitInto(int32_t at, int32_t n, double* const* out)
{
    m_Splitter.ProcessBlock(m_pMono.get() + at, n, out, m_path);
}
