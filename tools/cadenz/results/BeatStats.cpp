/*
 * Counts the beats that fall close to an evenly spaced grid.
 */
#include "tools/cadenz/results/BeatStats.h"

#include <algorithm>
#include <cmath>

std::size_t BeatsNearGrid(const std::vector<BeatMark>& beats, double phase, double period,
                          double tolerance)
{
    return static_cast<std::size_t>(std::count_if(beats.begin(), beats.end(), [&](const BeatMark& b) {
        // The clamp measures an early beat against the phase: phase 0.5, period 0.5, time 0.1
        // gives k = 0, distance 0.4.
        const double k = std::max(0.0, std::round((b.time - phase) / period));
        return std::fabs(b.time - (phase + k * period)) <= tolerance;
    }));
}
