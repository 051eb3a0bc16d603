// What the plug-in makes of the beats besides the clicks: the tempo and
// beat-flash control outputs and a MIDI note per beat.
#pragma once

#include <lv2/atom/forge.h>

#include <array>
#include <cstdint>

#include "lv2/TempoWindow.h"

namespace cadenz::lv2 {

class CBeatOutputs {
public:
    // Flash length: long enough to see, far shorter than the shortest beat
    // period (0.33 s).
    static constexpr double kHoldSeconds = 0.1;

    // At activation: no beat seen. A note still sounding from before gets
    // its note off at the start of the next run.
    void Reset(uint32_t rate);

    // A new analysis in the same stream: no beat seen, the notes go on.
    void Restart();

    // `midi` is the MIDI output's forge with its sequence open, or null.
    // This run's notes go on `channel` (0 to 15) and last `noteFrames`.
    void BeginRun(LV2_Atom_Forge* midi, LV2_URID midiEvent, uint32_t frames, uint8_t channel,
                  uint32_t noteFrames);
    // A beat note at frame `frame` from the start of this run, in order;
    // one past the run's end goes out in the run it falls in.
    void Beat(uint64_t frame, uint8_t note, uint8_t velocity);
    void EndRun(uint32_t frames);

    float Tempo() const { return m_fTempo; }
    float Flash() const { return m_fFlash; }

private:
    struct Pending {
        uint64_t frame;  // from the start of the next run
        uint8_t note;
        uint8_t velocity;
    };
    struct Held {
        int note = -1;  // or -1: none
        uint8_t channel = 0;
    };
    // Beats are far apart; a hand-over between two streams may put two close.
    static constexpr std::size_t kPendingCapacity = 4;

    void On(uint32_t frame, uint8_t note, uint8_t velocity);
    void Send(uint32_t frame, uint8_t status, uint8_t note, uint8_t velocity);
    void Off(uint32_t frame, Held& held);

    LV2_Atom_Forge* m_pMidi = nullptr;
    LV2_URID m_nMidiEvent = 0;
    uint32_t m_nRate = 0;
    uint32_t m_nHold = 0;          // frames
    uint32_t m_nFrames = 0;        // of this run
    uint8_t m_nChannel = 0;
    uint32_t m_nNoteFrames = 0;
    Held m_held;                   // the sounding beat note
    uint64_t m_nNoteOffAt = 0;     // frames from the start of this run
    Held m_owed;                   // a note left sounding by a deactivation
    std::array<Pending, kPendingCapacity> m_pending{};
    std::size_t m_nPending = 0;
    uint64_t m_nSinceBeat = 0;     // frames from the last beat to the end of the last run
    bool m_bBeatInRun = false;
    uint32_t m_nLastBeat = 0;      // frame of this run's last beat
    uint64_t m_nRunStart = 0;      // frames from the activation to this run
    CTempoWindow m_tempo;
    float m_fTempo = 0.0f;
    float m_fFlash = 0.0f;
};

}  // namespace cadenz::lv2
