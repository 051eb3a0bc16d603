// The tempo of the beats the plug-in clicks, as the tool's summary gives it
// for a whole file, over the latest beats only: the median interval picks
// the octave the clicks keep to, and the mean of the intervals at that
// octave counts the small steps by which the beats are kept in phase.
#pragma once

#include <array>
#include <cstdint>

namespace cadenz::lv2 {

class CTempoWindow {
public:
    // The beats of the latest 16 s: eight bars of 4/4 at 120 BPM. The mean
    // interval is the window's span over its count, so a beat kept in phase
    // by a step of a few milliseconds at either end moves it by that step
    // over the span: 16 s keeps that under 0.1 BPM up to 180 BPM, and the
    // reading follows a change of tempo within the window.
    static constexpr double kWindowSeconds = 20.0;
    // More beats than 16 s holds at the shortest period the analysis finds.
    static constexpr std::size_t kMaxBeats = 80;

    void Reset(uint32_t rate);
    // A clicked beat at `frame` from the start of the stream, in order.
    void Beat(uint64_t frame);
    // BPM; 0 before the second beat.
    double Tempo() const { return m_dTempo; }

private:
    double Compute() const;
    uint64_t At(std::size_t i) const;  // i-th oldest beat held

    std::array<uint64_t, kMaxBeats> m_frames{};
    std::size_t m_nCount = 0;  // beats held
    std::size_t m_nNext = 0;   // where the next beat goes
    double m_dRate = 0.0;
    uint64_t m_nWindow = 0;    // frames
    double m_dTempo = 0.0;
};

}  // namespace cadenz::lv2
