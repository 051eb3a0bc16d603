/*
 * Turns each beat into a MIDI note, a tempo reading and a flash. A run goes BeginRun, Beat in
 * frame order, EndRun; frames count from the run's start, and what lies past its end is rebased
 * for the next run.
 */
#include "lv2/BeatOutputs.h"

#include <lv2/midi/midi.h>

#include <cmath>
#include <limits>

namespace cadenz::lv2 {

void CBeatOutputs::Reset(uint32_t rate)
{
    // Copied only while a note sounds, so a second reset before the next run keeps the note off
    // already owed.
    if (m_held.note >= 0)
        m_owed = m_held;
    m_nRate = rate;
    m_nHold = static_cast<uint32_t>(std::lround(rate * kHoldSeconds));
    m_held = {};
    m_nNoteOffAt = 0;
    m_nPending = 0;
    // Half the range stands for no beat yet: EndRun adds nothing to it, so it cannot overflow and
    // the flash stays off.
    m_nSinceBeat = std::numeric_limits<uint64_t>::max() / 2;
    m_bBeatInRun = false;
    m_fTempo = 0.0f;
    m_fFlash = 0.0f;
    m_nRunStart = 0;
    m_tempo.Reset(rate);
}

void CBeatOutputs::Restart()
{
    m_nPending = 0;
    m_tempo.Reset(static_cast<uint32_t>(m_nRate));
    m_fTempo = 0.0f;
}

void CBeatOutputs::BeginRun(LV2_Atom_Forge* midi, LV2_URID midiEvent, uint32_t frames,
                            uint8_t channel, uint32_t noteFrames)
{
    m_pMidi = midi;
    m_nMidiEvent = midiEvent;
    m_nFrames = frames;
    m_nChannel = channel;
    m_nNoteFrames = noteFrames;
    m_bBeatInRun = false;
    // Without an open sequence Off would clear the debt unsent, so it waits for a run that has
    // one.
    if (m_pMidi != nullptr)
        Off(0, m_owed);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_nPending; ++i) {
        Pending p = m_pending[i];
        if (p.frame < frames) {
            On(static_cast<uint32_t>(p.frame), p.note, p.velocity);
        } else {
            p.frame -= frames;
            m_pending[kept++] = p;
        }
    }
    m_nPending = kept;
}

void CBeatOutputs::Send(uint32_t frame, uint8_t status, uint8_t note, uint8_t velocity)
{
    if (m_pMidi == nullptr)
        return;
    const uint8_t message[3] = {status, note, velocity};
    if (lv2_atom_forge_frame_time(m_pMidi, frame) == 0 ||
        lv2_atom_forge_atom(m_pMidi, sizeof message, m_nMidiEvent) == 0 ||
        lv2_atom_forge_write(m_pMidi, message, sizeof message) == 0)
        m_pMidi = nullptr;  // the port is full for this run
}

void CBeatOutputs::Off(uint32_t frame, Held& held)
{
    if (held.note < 0)
        return;
    Send(frame, LV2_MIDI_MSG_NOTE_OFF | held.channel, static_cast<uint8_t>(held.note), 0);
    held = {};
}

void CBeatOutputs::Beat(uint64_t frame, uint8_t note, uint8_t velocity)
{
    // With 512 frames a beat at 600 waits as frame 88 of the next run. When the queue is full the
    // beat is dropped, tempo and flash included.
    if (frame < m_nFrames)
        On(static_cast<uint32_t>(frame), note, velocity);
    else if (m_nPending < m_pending.size())
        m_pending[m_nPending++] = {frame - m_nFrames, note, velocity};
}

void CBeatOutputs::On(uint32_t frame, uint8_t note, uint8_t velocity)
{
    // A note still sounding ends at its time, or at the latest here.
    Off(static_cast<uint32_t>(m_nNoteOffAt < frame ? m_nNoteOffAt : frame), m_held);
    // Sent after the note off, as events in a sequence must not go back in time.
    Send(frame, LV2_MIDI_MSG_NOTE_ON | m_nChannel, note, velocity);
    m_held = {note, m_nChannel};
    m_nNoteOffAt = static_cast<uint64_t>(frame) + m_nNoteFrames;
    m_tempo.Beat(m_nRunStart + frame);
    m_fTempo = static_cast<float>(m_tempo.Tempo());
    m_bBeatInRun = true;
    m_nLastBeat = frame;
}

void CBeatOutputs::EndRun(uint32_t frames)
{
    if (m_held.note >= 0) {
        // A note off due exactly at the run's end becomes frame 0 of the next run.
        if (m_nNoteOffAt < frames)
            Off(static_cast<uint32_t>(m_nNoteOffAt), m_held);
        else
            m_nNoteOffAt -= frames;
    }
    if (m_bBeatInRun)
        m_nSinceBeat = frames - m_nLastBeat;
    else if (m_nSinceBeat < std::numeric_limits<uint64_t>::max() / 2)
        m_nSinceBeat += frames;
    // A block longer than the hold still shows the beat it holds.
    m_fFlash = m_bBeatInRun || m_nSinceBeat < m_nHold ? 1.0f : 0.0f;
    m_pMidi = nullptr;
    m_nRunStart += frames;
}

}  // namespace cadenz::lv2
