/*
 * Computes two figures from a list of beats: the median of their positive tempos, and how many
 * beats lie close to a regular grid. An empty list gives 0 for both.
 */
#include "tools/cadenz/BeatStats.h"

#include <algorithm>
#include <cmath>

double MedianTempo(const std::vector<BeatMark>& beats)
{
    std::vector<double> tempos;
    for (const BeatMark& beat : beats) {
        if (beat.tempo > 0.0)
            tempos.push_back(beat.tempo);
    }
    if (tempos.empty())
        return 0.0;
    const std::size_t middle = tempos.size() / 2;
    // Only a partial sort: nothing before the middle exceeds it. For an even count the lower
    // middle value is thus the largest of the front part; 100, 120, 124, 130 give (120 + 124) / 2
    // = 122.
    std::nth_element(tempos.begin(), tempos.begin() + middle, tempos.end());
    if (tempos.size() % 2 == 1)
        return tempos[middle];
    const double upper = tempos[middle];
    return (*std::max_element(tempos.begin(), tempos.begin() + middle) + upper) / 2.0;
}

std::size_t BeatsNearGrid(const std::vector<BeatMark>& beats, double phase, double period,
                          double tolerance)
{
    return static_cast<std::size_t>(std::count_if(beats.begin(), beats.end(), [&](const BeatMark& b) {
        // The grid starts at phase, so an earlier beat is measured against its first line.
        const double k = std::max(0.0, std::round((b.time - phase) / period));
        return std::fabs(b.time - (phase + k * period)) <= tolerance;
    }));
}
