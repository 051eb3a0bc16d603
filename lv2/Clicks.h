// Click sounds made ready off the audio thread, so that changing the sound
// while running is only a matter of pointing the effect at another array.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dsp/CadenzEffect.h"
#include "resources/ResourceIds.h"

namespace cadenz::lv2 {

// Samples that an effect plays without owning them.
struct ClickView {
    const double* samples = nullptr;
    int32_t length = 0;
    bool operator==(const ClickView&) const = default;
};

// The 50 built-in sounds, converted by the effect's own loader, and the
// silent click that a stream has when its sound cannot be had.
class CBuiltInClicks {
public:
    CBuiltInClicks();
    // Indices outside 0..49 give the silent click, as the bank's loader does.
    ClickView Sound(int32_t index) const;
    ClickView Silence() const { return {m_pSilence.get(), kSilenceLength}; }

private:
    // The silent default click that a stream opens with.
    static constexpr int32_t kSilenceLength = CCadenzEffect::kSilentClickFrames;
    std::array<std::unique_ptr<double[]>, CADENZ_SOUND_COUNT> m_pSounds;
    std::array<int32_t, CADENZ_SOUND_COUNT> m_nLengths{};
    std::unique_ptr<double[]> m_pSilence;
};

// An external click file read at the stream's rate, with the path it came from.
class CLoadedClick {
public:
    // Null with `message` set when the file cannot be used.
    static std::unique_ptr<CLoadedClick> Read(const std::string& path, uint32_t rate,
                                              std::string& message);
    const std::string& Path() const { return m_path; }
    ClickView View() const { return {m_pSamples.get(), m_nLength}; }

private:
    std::string m_path;
    std::unique_ptr<double[]> m_pSamples;
    int32_t m_nLength = 0;
};

}  // namespace cadenz::lv2
