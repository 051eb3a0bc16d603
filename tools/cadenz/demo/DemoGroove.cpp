/*
 * Builds a stereo mix by adding bank sounds at times worked out from the tempo. SynthesiseGroove
 * walks the bars in eighths and calls CMixer::Place for each hit, while CVariation supplies small
 * shifts of time and level. The beat times it reports come from the tempo alone, so those shifts
 * never move them. The sum may pass 1.0 while it grows; Normalised scales it once at the end and
 * gives the buffer away.
 */
#include "tools/cadenz/demo/DemoGroove.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "tools/cadenz/settings/SoundBank.h"

namespace {

// Bank indices of the sounds the groove plays.
enum ESound : int {
    kAloneBass = 2,
    kBongo = 8,
    kClaps = 11,
    kClosedHihat = 13,
    kKick = 28,
    kOpenHihat = 33,
    kRide = 38,
    kSnare = 43,
};

// Gain of each channel by itself: panning lowers one side and leaves the other at full, so kRight
// plays left at 0.7 and right at 1.0.
struct Pan {
    float left;
    float right;
};

class CMixer {
public:
    CMixer(std::size_t frames, int sampleRate) : m_mix(frames * 2, 0.0f), m_nRate(sampleRate) {}

    // Lays `sound` (44.1 kHz) at `time`, played `ratio` times faster, cut
    // to `maxSeconds` with a short fade.
    void Place(const std::vector<double>& sound, double time, double gain, Pan pan,
               double ratio = 1.0, double maxSeconds = 10.0)
    {
        if (sound.size() < 2)
            return;
        // Source samples per output frame: at 48000 Hz and ratio 1.0 this is 0.91875, and ratio
        // 2.0 doubles it, raising the pitch an octave and halving the length.
        const double step = ratio * 44100.0 / m_nRate;
        const auto start = static_cast<int64_t>(std::llround(time * m_nRate));
        // Counting from size - 1 keeps sound[k + 1] inside the sound for the last frame.
        const auto frames = static_cast<int64_t>(
            std::min((sound.size() - 1) / step, maxSeconds * m_nRate));
        // 5 ms, or 220 frames at 44100 Hz; a shorter sound fades over its whole length.
        const int64_t fade = std::min<int64_t>(frames, m_nRate / 200);
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t at = start + i;
            // The buffer never grows: what would ring past its end is cut off.
            if (at < 0 || static_cast<std::size_t>(at) * 2 >= m_mix.size())
                break;
            const double position = i * step;
            const auto k = static_cast<std::size_t>(position);
            const double frac = position - k;
            double x = sound[k] * (1.0 - frac) + sound[k + 1] * frac;
            if (i >= frames - fade)
                x *= static_cast<double>(frames - i) / fade;
            m_mix[2 * at] += static_cast<float>(x * gain * pan.left);
            m_mix[2 * at + 1] += static_cast<float>(x * gain * pan.right);
        }
    }

    // Moves the buffer out, so the mixer is spent afterwards. A silent mix is left as it is, which
    // avoids dividing by zero.
    std::vector<float> Normalised(float peak)
    {
        float high = 0.0f;
        for (float x : m_mix)
            high = std::max(high, std::fabs(x));
        if (high > 0.0f) {
            for (float& x : m_mix)
                x *= peak / high;
        }
        return std::move(m_mix);
    }

private:
    std::vector<float> m_mix;
    int m_nRate;
};

// Reproducible on every platform: only the engine is standardised, so the
// mapping to [-1, 1) is ours.
class CVariation {
public:
    explicit CVariation(uint32_t seed) : m_engine(seed) {}
    // The engine gives 0 to 2^32 - 1; dividing by 2^31 gives 0 up to just under 2.
    double Next() { return m_engine() / 2147483648.0 - 1.0; }
    // Uses up one draw, so a call added or removed changes the variations after it.
    bool Chance(double p) { return (Next() + 1.0) / 2.0 < p; }

private:
    std::mt19937 m_engine;
};

constexpr Pan kCentre{1.0f, 1.0f};
constexpr Pan kRight{0.7f, 1.0f};
constexpr Pan kLeft{1.0f, 0.65f};

}  // namespace

Groove SynthesiseGroove(const GroovePlan& plan)
{
    Groove groove;
    groove.sampleRate = plan.sampleRate;
    groove.period = 60.0 / plan.tempo;
    groove.firstBeat = 0.25;
    groove.beats = plan.bars * 4;
    const double eighth = groove.period / 2;
    // The extra 1.5 s lets the last hits ring: 16 bars at 112 BPM take 0.25 + 34.29 + 1.5, about
    // 36.04 s.
    const double length = groove.firstBeat + groove.beats * groove.period + 1.5;
    CMixer mix(static_cast<std::size_t>(length * plan.sampleRate), plan.sampleRate);
    CVariation vary(plan.seed);

    const auto sound = [](int index) { return BuiltInSoundSamples(index); };
    const std::vector<double> kick = sound(kKick), snare = sound(kSnare), claps = sound(kClaps),
                              hat = sound(kClosedHihat), openHat = sound(kOpenHihat),
                              ride = sound(kRide), bongo = sound(kBongo), bass = sound(kAloneBass);
    // Semitones of the bass under each bar: a four-bar turn, lifted in the second half.
    const int progression[4] = {0, 0, -4, -2};

    for (int bar = 0; bar < plan.bars; ++bar) {
        const double barStart = groove.firstBeat + bar * 4 * groove.period;
        // Bars count from 0, so 16 bars have fills in bars 7 and 15.
        const bool fillBar = bar % 8 == 7;
        const bool secondHalf = bar >= plan.bars / 2;
        if (bar % 4 == 0)
            mix.Place(ride, barStart, 0.35, kLeft);
        for (int e = 0; e < 8; ++e) {
            const double t = barStart + e * eighth;
            const bool onBeat = e % 2 == 0;
            // Four on the floor, with a pickup now and then.
            if (onBeat || (e == 7 && bar % 4 == 1))
                mix.Place(kick, t, onBeat ? 1.0 - 0.05 * (e % 4 != 0) : 0.6 + 0.1 * vary.Next(),
                          kCentre);
            // Eighths 2 and 6 are the second and fourth beats; in a fill bar the bongos take the
            // place of the later snare.
            if ((e == 2 || e == 6) && !(fillBar && e == 6)) {
                mix.Place(snare, t + 0.002 * vary.Next(), 0.8 + 0.1 * vary.Next(), kCentre);
                if (secondHalf)
                    mix.Place(claps, t + 0.004 * vary.Next(), 0.45, kCentre);
            }
            // A ghost note now and then on the sixteenth before the backbeat.
            if ((e == 1 || e == 5) && vary.Chance(0.3))
                mix.Place(snare, t + eighth / 2, 0.15, kCentre);
            if (fillBar && e >= 6) {
                // Two hits in each of the last two eighths make four sixteenths, every second one
                // pitched up by 1.2.
                for (int s = 0; s < 2; ++s)
                    mix.Place(bongo, t + s * eighth / 2, 0.55 + 0.15 * vary.Next(), kLeft,
                              s == 0 ? 1.0 : 1.2);
            } else if (e == 7 && bar % 4 == 3) {
                // Bars 3 and 11 of 16 get here, as a fill bar took the branch above. The sound is
                // cut to one eighth to end by the next bar.
                mix.Place(openHat, t, 0.4, kRight, 1.0, eighth);
            } else {
                const double level = onBeat ? 0.45 : 0.3;
                mix.Place(hat, t + 0.003 * vary.Next(), level + 0.08 * vary.Next(), kRight);
            }
            if (e == 0 || e == 3 || e == 4 || e == 6) {
                // In bar 10 of 16 at eighth 6 this is -4 + 5 + 7 = 8 semitones, a ratio of about
                // 1.587.
                const int semitones = progression[bar % 4] + (secondHalf ? 5 : 0) + (e == 6 ? 7 : 0);
                const double ratio = std::pow(2.0, semitones / 12.0);
                // The note on eighth 3 is followed one eighth later and the others two or more, so
                // at 0.9 of that length no two bass notes overlap.
                mix.Place(bass, t, 0.55, kCentre, ratio, (e == 3 ? 1 : 2) * eighth * 0.9);
            }
        }
    }
    groove.interleaved = mix.Normalised(0.45f);
    return groove;
}
