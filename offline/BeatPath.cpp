/*
 * Picks beat frames by dynamic programming in one forward pass and one walk back. Each frame's
 * total is its own scaled onset strength plus the best total of an earlier frame, less a penalty
 * for an interval that strays from the period the tempo path gives. The best total near the end is
 * then followed backwards through the stored links, and the list is reversed into time order. An
 * empty or flat envelope yields no beats.
 */
#include "offline/BeatPath.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

std::vector<std::size_t> ChooseBeats(const std::vector<float>& envelope, const TempoPath& tempo,
                                     const BeatPathOptions& options) {
    const std::size_t frames = envelope.size();
    std::vector<std::size_t> beats;
    if (frames == 0)
        return beats;
    double sum = 0.0, squares = 0.0;
    for (float v : envelope) {
        sum += v;
        squares += static_cast<double>(v) * v;
    }
    const double mean = sum / static_cast<double>(frames);
    // Rounding can push the variance of a nearly flat envelope just below zero, hence the clamp
    // before the root.
    const double deviation = std::sqrt(std::max(0.0, squares / static_cast<double>(frames) - mean * mean));
    if (!(deviation > 0.0))
        return beats;
    // Scaling by the deviation makes the balance against `tightness` independent of how loud the
    // recording is.
    const double unit = 1.0 / deviation;

    std::vector<double> total(frames);
    std::vector<std::int32_t> back(frames, -1);
    for (std::size_t n = 0; n < frames; ++n) {
        const double period = tempo.PeriodAt(static_cast<double>(n));
        const auto nearest = static_cast<std::ptrdiff_t>(std::lround(period / 2.0));
        const auto farthest = static_cast<std::ptrdiff_t>(std::lround(period * 2.0));
        // Starting from 0 lets a frame begin a new chain when no predecessor is worth its penalty.
        // With a steady period of 100 and tightness 400, an interval of 110 costs 400 * ln(1.1)^2,
        // about 3.6: a predecessor total of 10 is linked, one of 3 is not and `from` stays -1.
        double best = 0.0;
        std::int32_t from = -1;
        for (std::ptrdiff_t d = nearest; d <= farthest; ++d) {
            const std::ptrdiff_t p = static_cast<std::ptrdiff_t>(n) - d;
            if (p < 0)
                break;
            // An interval belongs to the tempo at either of its ends, so a
            // path through a tempo change pays for neither tempo's mismatch.
            const double here = std::log(static_cast<double>(d) / period);
            const double there = std::log(static_cast<double>(d) / tempo.PeriodAt(static_cast<double>(p)));
            const double ratio = std::min(here * here, there * there);
            const double s = total[static_cast<std::size_t>(p)] - options.tightness * ratio;
            if (s > best) {
                best = s;
                from = static_cast<std::int32_t>(p);
            }
        }
        total[n] = envelope[n] * unit + best;
        back[n] = from;
    }
    // The last beat: the best total within the last two periods, the earliest
    // of equals so that no beat trails into the silence after the music.
    const double lastPeriod = tempo.PeriodAt(static_cast<double>(frames - 1));
    // With 1000 frames and a last period of 100, the tail is 201 frames and the search starts at
    // frame 799.
    const std::size_t tail = std::min(frames, static_cast<std::size_t>(std::lround(2.0 * lastPeriod)) + 1);
    std::size_t end = frames - tail;
    for (std::size_t n = frames - tail; n < frames; ++n)
        if (total[n] > total[end])
            end = n;
    for (std::int32_t n = static_cast<std::int32_t>(end); n >= 0; n = back[static_cast<std::size_t>(n)])
        beats.push_back(static_cast<std::size_t>(n));
    std::reverse(beats.begin(), beats.end());
    return beats;
}
