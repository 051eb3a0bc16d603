// Beats of a whole recording, chosen once all of it has been heard: samples
// in (mono, any block sizes), beat times out. Holds one onset value per 5 ms
// frame, so a three-hour file takes a few tens of megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "offline/BeatPath.h"
#include "offline/OnsetEnvelope.h"
#include "offline/TempoPath.h"

struct OfflineBeat {
    double time = 0.0;   // seconds from the first sample
    double tempo = 0.0;  // BPM, from the interval to the next beat (the last: from the one before)
};

struct OfflineBeats {
    std::vector<OfflineBeat> beats;
    // Why there are no beats, for the user; empty when there are some.
    std::string problem;
};

struct OfflineOptions {
    MelBandsOptions onsets;
    TempoPathOptions tempo;
    BeatPathOptions path;
};

class OfflineBeatTracker {
public:
    explicit OfflineBeatTracker(double sampleRate, const OfflineOptions& options = {});

    void Add(const float* mono, std::size_t count);
    OfflineBeats Finish();

private:
    double m_sampleRate;
    OfflineOptions m_options;
    OnsetEnvelope m_envelope;
};
