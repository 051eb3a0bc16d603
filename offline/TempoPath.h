// The beat period through a recording: how well each candidate tempo explains
// the onset envelope in overlapping windows (a comb over its autocorrelation),
// then the Viterbi path through those windows that a prior on tempo and on
// tempo change likes best. The prior settles the metrical level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TempoPathOptions {
    // Long enough for the comb's lags with many pairs at each, short enough
    // that a tempo change shows within a few windows.
    double windowSeconds = 10.0;
    double hopSeconds = 1.0;
    double slowestBpm = 40.0;
    double fastestBpm = 240.0;
    int binsPerOctave = 48;  // 1.5 % apart: finer than a beat's drift over a window
    // A candidate's evidence: the mean autocorrelation at every multiple of
    // its period up to this lag (1 for a perfect pulse). With a fixed number
    // of teeth instead, a slower candidate reaches the bar-length lags where
    // music repeats most, and half the tempo outscores the beat.
    double combSeconds = 3.0;
    // A log-normal prior on the beat tempo. Autocorrelation alone cannot tell
    // a steady pulse from its double or half; the prior decides. Its centre and
    // width were measured on the development corpus (whose true tempos lie
    // 60-190 BPM, geometric mean 124): 145 BPM and 0.8 octaves keep the fast
    // songs (170-190) at their level without doubling the 60-100 BPM ones.
    double priorBpm = 145.0;
    double priorOctaves = 0.8;
    // The comb's evidence against the prior's log density: 3-5 score alike
    // on the corpus; from 6 on, a fast song's evidence for its half outweighs
    // the prior.
    double evidenceWeight = 4.0;
    double changeCost = 20.0;        // per octave squared between neighbouring windows
    // Per window step: a step such as 120 -> 150 BPM (0.32 octave) is taken
    // in one window, not smeared over two with a beat placed between tempos.
    double maxChangeOctaves = 0.35;
};

class TempoPath {
public:
    TempoPath(const std::vector<float>& envelope, double frameRate,
              const TempoPathOptions& options = {});

    // The beat period, in frames, around frame n.
    double PeriodAt(double n) const;
    std::size_t WindowCount() const { return m_periods.size(); }

private:
    double m_frameRate;
    double m_firstCentre = 0.0;
    double m_hopFrames = 1.0;
    std::vector<double> m_periods;  // per window, in frames
};
