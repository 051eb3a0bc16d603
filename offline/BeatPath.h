// The beats of a whole recording by dynamic programming over its onset
// envelope: the chain of frames that collects the most onset strength while
// keeping each interval near the local beat period.
#pragma once

#include <cstddef>
#include <vector>

#include "offline/TempoPath.h"

struct BeatPathOptions {
    // How dearly an interval away from the period costs against onset
    // strength (in units of the envelope's standard deviation) per squared
    // natural-log ratio. At 400 a jump to the off-beat (an interval of 1.5
    // periods) costs 66 deviations, so a passage whose off-beats are louder
    // (a pickup, an off-beat riff) does not pull the path off the beat that
    // the rest of the file shows; the local period follows tempo changes, so
    // a steady path stays cheap through them. 100 (as Ellis has it) let one
    // MIDI song's first 15 s sit on the off-beat; 300-500 score alike.
    double tightness = 400.0;
};

// Frames of the chosen beats, in order.
std::vector<std::size_t> ChooseBeats(const std::vector<float>& envelope, const TempoPath& tempo,
                                     const BeatPathOptions& options = {});
