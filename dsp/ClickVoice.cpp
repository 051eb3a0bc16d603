#include "dsp/ClickVoice.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "dsp/ClickModulation.h"

void CClickVoice::Init()
{
    m_nClickRemaining = 0;
    if (m_pTrack == nullptr)
        m_pTrack = std::make_unique_for_overwrite<float[]>(kTrackFrames);
}

void CClickVoice::Free()
{
    m_pTrack.reset();
}

void CClickVoice::SetClick(std::unique_ptr<double[]> samples, int32_t length)
{
    m_pOwnedClick = std::move(samples);
    m_pClick = m_pOwnedClick.get();
    m_nClickLength = length;
}

void CClickVoice::LendClick(const double* samples, int32_t length)
{
    m_nClickRemaining = 0;
    m_pClick = samples;
    m_nClickLength = length;
}

void CClickVoice::StartBeat()
{
    NextModulationStep(m_nModStep, m_nModDir);
    m_nClickRemaining = m_nClickLength;
    ModulationRow(m_nModStep, m_BandPass.m_nBandwidth, m_BandPass.m_nCenterFreq);
    // The rows are hertz at 44 100 Hz, the rate of the built-in clicks, and
    // the filter is designed for that rate whatever the stream's, as the
    // splitter is: at another rate the centres move with the rate (9 %
    // higher at 48 000 Hz).
    CadenzStreamInfo modulation{};
    modulation.nChannels = 1;
    modulation.nSamplesPerSec = 44100;
    m_BandPass.Init(modulation);
    m_bTailSilent = false;
}

void CClickVoice::Render(float* track, int32_t count, double volume, bool modulation)
{
    // The input is zero from frame `quiet` on, to the next beat; a click
    // still sounding after this run leaves none of it quiet.
    int32_t quiet = m_nClickRemaining == 0 ? 0 : INT32_MAX;
    // The click while it sounds, then silence, most of a stream: filled
    // without a look at each frame.
    int32_t k = 0;
    if (m_pClick != nullptr) {
        const int32_t sounding = std::min(count, m_nClickRemaining);
        const double* click = m_pClick + (m_nClickLength - m_nClickRemaining);
        for (; k < sounding; ++k)
            track[k] = static_cast<float>(click[k] * volume);
        m_nClickRemaining -= sounding;
        if (quiet != 0 && m_nClickRemaining == 0)
            quiet = sounding;
    }
    std::fill(track + k, track + count, 0.0f);
    if (!modulation)
        return;
    // The filter gives the same values a run at a time as frame by frame;
    // between runs, once the input has ended, the decay is looked at. Where
    // it rounds to zero from then on the rest is zero without filtering: a
    // zero either way (only its sign could differ, and a mix adds no zero).
    constexpr int32_t kRunFrames = 256;
    int32_t at = m_bTailSilent ? count : 0;
    while (at < count) {
        const int32_t n = count - at < kRunFrames ? count - at : kRunFrames;
        float* run = track + at;
        m_BandPass.Filter(&run, 1, n);
        for (int32_t j = 0; j < n; ++j)
            run[j] = static_cast<float>(run[j] * 2.0);
        at += n;
        if (at >= quiet && at < count && m_BandPass.SilentFromHere(0)) {
            std::fill(track + at, track + count, 0.0f);
            m_bTailSilent = true;
            break;
        }
    }
    if (at >= quiet && !m_bTailSilent && m_BandPass.SilentFromHere(0))
        m_bTailSilent = true;
}

namespace {

// x + t where t is nonzero, x itself (its bits) where t is ±0: four samples
// at a time, the additions those of the scalar form.
inline __m128 AddWhereNonzero(__m128 x, __m128 t)
{
    const __m128 keep = _mm_cmpeq_ps(t, _mm_setzero_ps());
    return _mm_or_ps(_mm_and_ps(keep, x), _mm_andnot_ps(keep, _mm_add_ps(x, t)));
}

}  // namespace

void CClickVoice::MixPlanar(const float* track, CBufferDescriptor& buffer, int32_t first, int32_t n)
{
    // Most pieces have no click at all: one look at the track (gathered
    // without a branch, a vector loop) spares a pass over every channel.
    uint32_t any = 0;
    for (int32_t j = 0; j < n; ++j)
        any |= track[j] != 0.0f ? 1u : 0u;
    if (any == 0)
        return;
    for (std::size_t c = 0; c < buffer.Channels(); ++c) {
        float* x = buffer.Channel(c) + first;
        int32_t j = 0;
        for (; j + 4 <= n; j += 4)
            _mm_storeu_ps(x + j, AddWhereNonzero(_mm_loadu_ps(x + j), _mm_loadu_ps(track + j)));
        for (; j < n; ++j)
            if (track[j] != 0.0f)
                x[j] = x[j] + track[j];
    }
}

void CClickVoice::MixInterleaved(const float* track, float* audio, int channels, int32_t n)
{
    // As MixPlanar: one look at a track with no click at all.
    uint32_t any = 0;
    for (int32_t j = 0; j < n; ++j)
        any |= track[j] != 0.0f ? 1u : 0u;
    if (any == 0)
        return;
    // Within a track that has one, eight frames at a time are looked at
    // together and passed over when all are zero.
    constexpr int32_t kGroup = 8;
    int32_t i = 0;
    while (i < n) {
        if (n - i >= kGroup) {
            uint32_t any = 0;
            for (int32_t j = 0; j < kGroup; ++j)
                any |= track[i + j] != 0.0f ? 1u : 0u;
            if (any == 0) {
                i += kGroup;
                audio += static_cast<std::ptrdiff_t>(kGroup) * channels;
                continue;
            }
            if (channels == 2) {
                // A stereo group four frames at a time, each track sample
                // beside both of its frame's.
                for (int32_t j = 0; j < kGroup; j += 4, audio += 8) {
                    const __m128 t = _mm_loadu_ps(track + i + j);
                    _mm_storeu_ps(audio, AddWhereNonzero(_mm_loadu_ps(audio), _mm_unpacklo_ps(t, t)));
                    _mm_storeu_ps(audio + 4, AddWhereNonzero(_mm_loadu_ps(audio + 4), _mm_unpackhi_ps(t, t)));
                }
                i += kGroup;
                continue;
            }
        }
        const int32_t end = n - i < kGroup ? n : i + kGroup;
        for (; i < end; ++i, audio += channels)
            if (track[i] != 0.0f)
                for (int ch = 0; ch < channels; ++ch)
                    audio[ch] = audio[ch] + track[i];
    }
}
