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
    // natural-log ratio.
    double tightness = 100.0;
};

// Frames of the chosen beats, in order.
std::vector<std::size_t> ChooseBeats(const std::vector<float>& envelope, const TempoPath& tempo,
                                     const BeatPathOptions& options = {});
