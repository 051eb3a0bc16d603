// The click voice: the click sample buffer, where the click sounding now
// is, and the band-pass modulation filter whose centre moves from beat to
// beat; renders the click track and mixes it into the audio.
// In: beat starts, and the frames between them. Out: the click track, one
// float per frame, and the audio with the track added.
// Thread: one at a time. Render in the analysis's floating-point mode
// (CFloatControl), Mix in the caller's, so that a silent click leaves every
// input sample as it was.
#pragma once

#include <cstdint>
#include <memory>

#include "core/BufferDescriptor.h"
#include "dsp/EffectBWBandPass.h"

class CClickVoice {
public:
    // The track scratch of Render's caller on one thread: frames at most.
    static constexpr int32_t kTrackFrames = 20000;

    // No click sounding; the scratch of the track. The modulation step
    // and filter keep their state.
    void Init();
    void Free();

    // Replaces the click sample buffer with `length` samples.
    void SetClick(std::unique_ptr<double[]> samples, int32_t length);
    // Plays samples that the caller owns; a click still sounding stops.
    void LendClick(const double* samples, int32_t length);

    // A beat: the click starts again from its first sample and the filter
    // moves to the next step of the modulation (o = 1, 2 ... 6, 5 ... 0, 1).
    void StartBeat();
    // The next `count` frames of the click track into track[0..count-1],
    // at `volume`, through the filter and doubled when `modulation` is on.
    void Render(float* track, int32_t count, double volume, bool modulation);
    // Adds a track to n frames: planar channels from frame `first`, or
    // interleaved. A zero leaves the sample's bits alone (x + 0 would turn
    // -0 into +0).
    static void MixPlanar(const float* track, CBufferDescriptor& buffer, int32_t first, int32_t n);
    static void MixInterleaved(const float* track, float* audio, int channels, int32_t n);

    float* Track() { return m_pTrack.get(); }
    const double* Click() const { return m_pClick; }
    int32_t ClickLength() const { return m_nClickLength; }
    // Whether a click is sounding: Render writes some of its samples.
    bool Sounding() const { return m_nClickRemaining != 0 && m_pClick != nullptr; }
    // Whether Render would write only zeros until the next beat: no click
    // sounds, nor, with `modulation`, the filter's decay.
    bool Quiet(bool modulation) const { return !Sounding() && (!modulation || m_bTailSilent); }
    int32_t ModStep() const { return m_nModStep; }
    int32_t ModDir() const { return m_nModDir; }
    const CEffectBWBandPass& BandPass() const { return m_BandPass; }

private:
    // The buffer is the voice's own or a lent one; a lend keeps the own one,
    // as freeing it then could be on the host's audio thread.
    std::unique_ptr<double[]> m_pOwnedClick;
    const double* m_pClick = nullptr;
    int32_t m_nClickLength = 0;
    int32_t m_nClickRemaining = 0;
    CEffectBWBandPass m_BandPass;
    int32_t m_nModStep = 0;
    int32_t m_nModDir = 1;
    // No click sounds until the next beat and the filter's decay rounds to
    // zero in every float from here: the track is silent without filtering.
    bool m_bTailSilent = false;
    std::unique_ptr<float[]> m_pTrack;
};
