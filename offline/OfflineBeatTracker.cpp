#include "offline/OfflineBeatTracker.h"

#include <algorithm>
#include <cmath>

namespace {

// An envelope whose loudest rise stays under this is silence (about -60 dB
// of change in a quiet band): no onset to place a beat on.
constexpr float kSilentFlux = 1e-3f;

// A last beat whose onset is under this share of the median beat's is in
// the silence or the decay after the music.
constexpr float kTrailingShare = 0.1f;

// The fractional frame of the envelope's peak at or next to frame n: the
// vertex of the parabola through the three values around it.
double PeakNear(const std::vector<float>& e, std::size_t n) {
    if (n == 0 || n + 1 >= e.size())
        return static_cast<double>(n);
    const double a = e[n - 1], b = e[n], c = e[n + 1];
    const double curve = a - 2.0 * b + c;
    if (!(curve < 0.0) || b < a || b < c)
        return static_cast<double>(n);
    return static_cast<double>(n) + 0.5 * (a - c) / curve;
}

}  // namespace

OfflineBeatTracker::OfflineBeatTracker(double sampleRate, const OfflineOptions& options)
    : m_sampleRate(sampleRate), m_options(options), m_envelope(sampleRate, options.onsets) {}

void OfflineBeatTracker::Add(const float* mono, std::size_t count) { m_envelope.Add(mono, count); }

OfflineBeats OfflineBeatTracker::Finish() {
    m_envelope.Finish();
    OfflineBeats result;
    const std::vector<float>& e = m_envelope.Values();
    const double seconds = static_cast<double>(m_envelope.SampleCount()) / m_sampleRate;
    const double longest = 60.0 / m_options.tempo.slowestBpm;
    if (e.empty() || *std::max_element(e.begin(), e.end()) < kSilentFlux) {
        result.problem = "the audio is silent: no beats to place";
        return result;
    }
    if (seconds < longest) {
        result.problem = "too short to show a beat period: no beats placed";
        return result;
    }
    const TempoPath tempo(e, m_envelope.FrameRate(), m_options.tempo);
    std::vector<std::size_t> frames = ChooseBeats(e, tempo, m_options.path);
    // The path runs on through the decay after the music; beats there with
    // next to no onset are dropped, so no click sounds after the last note.
    if (!frames.empty()) {
        std::vector<float> strengths;
        for (std::size_t n : frames)
            strengths.push_back(e[n]);
        std::nth_element(strengths.begin(), strengths.begin() + static_cast<std::ptrdiff_t>(strengths.size() / 2),
                         strengths.end());
        const float floor = kTrailingShare * strengths[strengths.size() / 2];
        while (!frames.empty() && e[frames.back()] < floor)
            frames.pop_back();
    }
    for (std::size_t n : frames) {
        OfflineBeat beat;
        beat.time = std::max(0.0, m_envelope.FrameTime(PeakNear(e, n)));
        result.beats.push_back(beat);
    }
    std::vector<OfflineBeat>& b = result.beats;
    for (std::size_t i = 0; b.size() >= 2 && i < b.size(); ++i) {
        const std::size_t from = i + 1 < b.size() ? i : i - 1;
        const double interval = b[from + 1].time - b[from].time;
        b[i].tempo = interval > 0.0 ? 60.0 / interval : 0.0;
    }
    if (result.beats.empty())
        result.problem = "no steady pulse found";
    return result;
}
