// The beat period through a recording: how well each candidate tempo explains
// the onset envelope in overlapping windows (a comb over its autocorrelation),
// then the Viterbi path through those windows that a prior on tempo and on
// tempo change likes best. The prior settles the metrical level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TempoPathOptions {
    // Long enough for four periods of a slow beat (comb teeth at up to 6 s),
    // short enough that a tempo change shows within a few windows.
    double windowSeconds = 10.0;
    double hopSeconds = 1.0;
    double slowestBpm = 40.0;
    double fastestBpm = 240.0;
    int binsPerOctave = 48;  // 1.5 % apart: finer than a beat's drift over a window
    // A log-normal prior on the beat tempo. Autocorrelation alone cannot tell
    // a steady pulse from its double or half; the prior decides. Its centre and
    // width were measured on the development corpus (whose true tempos lie
    // 60-190 BPM, geometric mean 124): 140 BPM and 0.8 octaves keep the fast
    // songs (170-190) at their level without doubling the 60-100 BPM ones.
    double priorBpm = 140.0;
    double priorOctaves = 0.8;
    // The comb's mean autocorrelation (1 for a perfect pulse) against the
    // prior's log density: 5 lets a kick-and-hat grid at 60-65 BPM outweigh
    // the prior's pull to its double; from 6 on, songs with strong eighths
    // go to double time.
    double evidenceWeight = 5.0;
    // Taken off a candidate whose envelope repeats more strongly at a third
    // of its period than at half of it: a grid of even notes can be grouped
    // in twos or threes alike, and music groups the notes under a beat in
    // twos far more often, so a level that needs threes is most likely two
    // thirds of the true one. (The 3/4 tracks' beats still divide in two.)
    double tripletPenalty = 1.0;
    double changeCost = 40.0;        // per octave squared between neighbouring windows
    double maxChangeOctaves = 0.17;  // per window step: 120 -> 150 BPM takes two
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
