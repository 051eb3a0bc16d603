// Click sounds made ready off the audio thread, so that changing the sound
// while running is only a matter of pointing the effect at another array.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dsp/CadenzEffect.h"
#include "resources/ResourceIds.h"

namespace cadenz::lv2 {

// Samples that an effect plays without owning them. `lead`: the silent
// samples they start with (the built-in sounds have up to five), after
// which the click is heard.
struct ClickView {
    const double* samples = nullptr;
    int32_t length = 0;
    int32_t lead = 0;
    bool operator==(const ClickView&) const = default;
};

// The count of zero samples `samples` starts with.
int32_t LeadOf(const double* samples, int32_t length);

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
    std::array<int32_t, CADENZ_SOUND_COUNT> m_nLeads{};
    std::unique_ptr<double[]> m_pSilence;
};

// An external click file read at the stream's rate, with the path it came
// from. One that could not be read keeps its path and says why, so that a
// session keeps naming a file that is missing for now.
class CLoadedClick {
public:
    // libsndfile opens no path of this many bytes or more.
    static constexpr std::size_t kMaxPathBytes = 1023;

    // The file at `path`, or a failed one that tells why it has no sound.
    static std::unique_ptr<CLoadedClick> Read(const std::string& path, uint32_t rate);
    // A request that had no usable path at all (`path` may be empty).
    static std::unique_ptr<CLoadedClick> Failed(std::string path, std::string problem);

    bool Loaded() const { return m_pSamples != nullptr; }
    const std::string& Path() const { return m_path; }
    // Empty when loaded; else the message, ending with the path in brackets.
    const std::string& Problem() const { return m_problem; }
    ClickView View() const { return {m_pSamples.get(), m_nLength, m_nLead}; }

private:
    std::string m_path;
    std::string m_problem;
    std::unique_ptr<double[]> m_pSamples;
    int32_t m_nLength = 0;
    int32_t m_nLead = 0;
};

// "The file path is too long! ..." for a path of `bytes`.
std::string PathTooLong(std::size_t bytes);

}  // namespace cadenz::lv2
