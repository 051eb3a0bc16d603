// The beat period through a recording: how well each candidate tempo explains
// the onset envelope in overlapping windows (a comb over its autocorrelation),
// then the Viterbi path through those windows that a prior on tempo and on
// tempo change likes best. The prior settles the metrical level.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct TempoPathOptions {
    double windowSeconds = 10.0;
    double hopSeconds = 1.0;
    double slowestBpm = 40.0;
    double fastestBpm = 240.0;
    int binsPerOctave = 48;
    double priorBpm = 120.0;
    double priorOctaves = 1.0;  // the prior's standard deviation
    double offBeatWeight = 1.0;
    double evidenceWeight = 8.0;
    double changeCost = 40.0;   // per octave squared between neighbouring windows
    double maxChangeOctaves = 0.17;  // per window step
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
