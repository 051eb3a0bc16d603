#include "dsp/ClickVoice.h"

#include <xmmintrin.h>

#include <cstddef>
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
}

void CClickVoice::Render(float* track, int32_t count, double volume, bool modulation)
{
    int32_t k = 0;
    if (m_pClick != nullptr && m_nClickRemaining > 0) {
        // The sounding part in one run, then silence.
        const int32_t run = count < m_nClickRemaining ? count : m_nClickRemaining;
        const double* click = m_pClick + (m_nClickLength - m_nClickRemaining);
        for (; k < run; ++k)
            track[k] = static_cast<float>(click[k] * volume);
        m_nClickRemaining -= run;
    }
    for (; k < count; ++k) {
        double sample = 0;
        if (m_nClickRemaining != 0 && m_pClick != nullptr) {
            sample = m_pClick[m_nClickLength - m_nClickRemaining] * volume;
            m_nClickRemaining -= 1;
        }
        track[k] = static_cast<float>(sample);
    }
    if (!modulation)
        return;
    // The filter gives the same values a run at a time as frame by frame.
    m_BandPass.Filter(&track, 1, count);
    for (int32_t k = 0; k < count; ++k)
        track[k] = static_cast<float>(track[k] * 2.0);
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
    // Most frames have no click: eight at a time are looked at together
    // (a vector loop) and passed over when all are zero.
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
