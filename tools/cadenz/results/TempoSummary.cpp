#include "tools/cadenz/results/TempoSummary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Tempos within a fifth of an octave (about ±15 %) of another count as
// the same octave of the beat.
constexpr double kOctaveTolerance = 0.2;

bool NearRatio(double tempo, double reference, double ratio)
{
    return std::fabs(std::log2(tempo / (reference * ratio))) < kOctaveTolerance;
}

double Median(std::vector<double> values)
{
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + middle, values.end());
    if (values.size() % 2 == 1)
        return values[middle];
    return (*std::max_element(values.begin(), values.begin() + middle) + values[middle]) / 2.0;
}

}  // namespace

TempoSummary SummariseTempo(const std::vector<BeatMark>& beats)
{
    TempoSummary summary;
    std::vector<double> intervals;
    for (std::size_t i = 1; i < beats.size(); ++i) {
        const double interval = beats[i].time - beats[i - 1].time;
        if (interval > 0.0)
            intervals.push_back(interval);
    }
    if (intervals.empty())
        return summary;
    // The median picks the octave the clicks keep to; the mean of the
    // intervals at that octave then counts the small steps by which the
    // beats are kept in phase, which the median (one interval) misses.
    const double median = 60.0 / Median(intervals);
    std::vector<double> near;
    double sum = 0.0;
    for (const double interval : intervals) {
        const double tempo = 60.0 / interval;
        if (NearRatio(tempo, median, 1.0)) {
            near.push_back(tempo);
            sum += interval;
        }
    }
    summary.tempo = 60.0 * static_cast<double>(near.size()) / sum;
    std::sort(near.begin(), near.end());
    summary.low = near.front();
    summary.high = near.back();

    // Each beat's estimate holds until the next beat.
    double total = 0.0;
    double half = 0.0;
    double twice = 0.0;
    for (std::size_t i = 0; i + 1 < beats.size(); ++i) {
        const double span = beats[i + 1].time - beats[i].time;
        const double estimate = beats[i].tempo;
        if (span <= 0.0 || estimate <= 0.0)
            continue;
        total += span;
        if (NearRatio(estimate, summary.tempo, 0.5))
            half += span;
        else if (NearRatio(estimate, summary.tempo, 2.0))
            twice += span;
    }
    if (total > 0.0) {
        summary.halfShare = half / total;
        summary.doubleShare = twice / total;
    }
    return summary;
}

std::string DescribeTempo(const TempoSummary& summary)
{
    char text[160];
    std::snprintf(text, sizeof text, "%.1f BPM (%.1f-%.1f)", summary.tempo, summary.low,
                  summary.high);
    std::string line = text;
    const auto share = [&](double value, const char* octave) {
        // Below half a percent rounds to nothing worth telling.
        if (value < 0.005)
            return;
        std::snprintf(text, sizeof text, ", %.0f %% of the time at %s tempo", 100.0 * value,
                      octave);
        line += text;
    };
    share(summary.halfShare, "half");
    share(summary.doubleShare, "double");
    return line;
}
