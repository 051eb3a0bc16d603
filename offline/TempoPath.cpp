/*
 * Estimates how the beat period changes over a recording. The constructor slides a window along
 * the onset envelope, autocorrelates each position and scores a logarithmic grid of tempos by how
 * well their multiples match, plus a preference for tempos near the prior. A Viterbi search then
 * picks the sequence of tempos with the best total score less the cost of changes, and stores one
 * period per window, in envelope frames. PeriodAt interpolates between those periods.
 */
#include "offline/TempoPath.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace {

// Autocorrelations of one window through FFTW: the inverse transform of the power.
class Autocorrelation {
public:
    explicit Autocorrelation(std::size_t length) {
        m_size = 1;
        // At least twice the window length leaves room for zero padding, so that products at long
        // lags do not wrap round to the window's start. A window of 1000 values uses a transform
        // of 2048.
        while (m_size < 2 * length)
            m_size *= 2;
        fftwf_make_planner_thread_safe();
        m_time = fftwf_alloc_real(m_size);
        m_freq = fftwf_alloc_complex(m_size / 2 + 1);
        if (!m_time || !m_freq)
            throw std::bad_alloc();
        m_forward = fftwf_plan_dft_r2c_1d(static_cast<int>(m_size), m_time, m_freq, FFTW_ESTIMATE);
        // A complex-to-real transform destroys its input by default, so `m_freq` holds nothing
        // usable after `m_backward` runs; Compute rebuilds it on each call.
        m_backward = fftwf_plan_dft_c2r_1d(static_cast<int>(m_size), m_freq, m_time, FFTW_ESTIMATE);
        if (!m_forward || !m_backward)
            throw std::bad_alloc();
    }
    ~Autocorrelation() {
        fftwf_destroy_plan(m_forward);
        fftwf_destroy_plan(m_backward);
        fftwf_free(m_time);
        fftwf_free(m_freq);
    }
    Autocorrelation(const Autocorrelation&) = delete;
    Autocorrelation& operator=(const Autocorrelation&) = delete;

    // r[l] for l < lags, each the mean product over the pairs at that lag,
    // divided by r[0]; all zero for a window with no variation.
    void Compute(const float* x, std::size_t count, std::size_t lags, std::vector<double>& r) {
        double mean = 0.0;
        for (std::size_t i = 0; i < count; ++i)
            mean += x[i];
        mean /= static_cast<double>(count);
        // `m_time` still holds the previous call's result, so the padding has to be cleared again
        // as well.
        std::fill(m_time, m_time + m_size, 0.0f);
        for (std::size_t i = 0; i < count; ++i)
            m_time[i] = static_cast<float>(x[i] - mean);
        fftwf_execute(m_forward);
        for (std::size_t k = 0; k < m_size / 2 + 1; ++k) {
            const float re = m_freq[k][0], im = m_freq[k][1];
            m_freq[k][0] = re * re + im * im;
            m_freq[k][1] = 0.0f;
        }
        fftwf_execute(m_backward);
        r.assign(lags, 0.0);
        // Lag 0 is the window's summed square, scaled by the transform size. If it is not positive
        // there is nothing to normalise by, and the zeros already assigned stand.
        if (!(m_time[0] > 0.0f))
            return;
        const double zero = m_time[0] / static_cast<double>(count);
        // Fewer pairs overlap at longer lags: with 1000 values, lag 250 has 750 pairs, and
        // dividing by that count keeps long lags from looking weaker. FFTW's unnormalised round
        // trip multiplies both `m_time[l]` and `zero` by `m_size`, so the factor cancels.
        for (std::size_t l = 0; l < lags && l < count; ++l)
            r[l] = m_time[l] / static_cast<double>(count - l) / zero;
    }

private:
    std::size_t m_size = 0;
    float* m_time = nullptr;
    fftwf_complex* m_freq = nullptr;
    fftwf_plan m_forward = nullptr;
    fftwf_plan m_backward = nullptr;
};

// The autocorrelation near a fractional lag: the best of the lags around it,
// so a slightly uneven pulse still counts.
double Near(const std::vector<double>& r, double lag) {
    // A lag of 50.4 searches lags 49 to 52.
    const auto lo = static_cast<std::ptrdiff_t>(std::floor(lag)) - 1;
    const auto hi = static_cast<std::ptrdiff_t>(std::ceil(lag)) + 1;
    double best = -std::numeric_limits<double>::infinity();
    for (std::ptrdiff_t l = std::max<std::ptrdiff_t>(lo, 0);
         l <= hi && l < static_cast<std::ptrdiff_t>(r.size()); ++l)
        best = std::max(best, r[static_cast<std::size_t>(l)]);
    // `best` stays at minus infinity when the range holds no lag in `r`; that counts as no
    // evidence.
    return std::isfinite(best) ? best : 0.0;
}

}  // namespace

TempoPath::TempoPath(const std::vector<float>& envelope, double frameRate,
                     const TempoPathOptions& o)
    : m_frameRate(frameRate) {
    const std::size_t frames = envelope.size();
    const auto window = std::min<std::size_t>(
        frames, static_cast<std::size_t>(std::lround(o.windowSeconds * frameRate)));
    const auto hop = std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(o.hopSeconds * frameRate)));
    // Leaves `m_periods` empty, which PeriodAt answers with a fixed tempo.
    if (window < 2)
        return;
    // The extra one counts both ends: 60 to 120 BPM at 12 bins per octave gives 13 candidates.
    const int bins = static_cast<int>(std::floor(std::log2(o.fastestBpm / o.slowestBpm) * o.binsPerOctave)) + 1;
    std::vector<double> period(static_cast<std::size_t>(bins)), prior(period.size());
    for (int j = 0; j < bins; ++j) {
        const double bpm = o.slowestBpm * std::exp2(static_cast<double>(j) / o.binsPerOctave);
        // Periods are in envelope frames: 120 BPM at 200 frames a second is 100. They fall as j
        // rises, so `period[0]` is the longest.
        period[static_cast<std::size_t>(j)] = 60.0 * frameRate / bpm;
        const double octaves = std::log2(bpm / o.priorBpm) / o.priorOctaves;
        // The logarithm of a Gaussian over octaves: 0 at `priorBpm`, -0.5 at `priorOctaves` away
        // on either side.
        prior[static_cast<std::size_t>(j)] = -0.5 * octaves * octaves;
    }
    // Every candidate's comb covers the same lags, so a slower candidate's
    // teeth (the even ones of its double) reach no further than a faster one's.
    const double span = std::max(o.combSeconds * frameRate, period[0]);
    // The two extra lags cover Near, which looks as far as one past the rounded-up lag.
    const auto lags = static_cast<std::size_t>(std::ceil(span)) + 2;

    // Whole windows only; the tail past the last one keeps its period.
    const std::size_t windows = 1 + (frames - window) / hop;
    m_firstCentre = static_cast<double>(window) / 2.0;
    m_hopFrames = static_cast<double>(hop);

    const int reach = std::max(1, static_cast<int>(std::lround(o.maxChangeOctaves * o.binsPerOctave)));
    std::vector<double> score(period.size()), next(period.size()), r;
    // Each entry holds a tempo step shifted by `reach`, from 0 to 2 * reach, so `reach` must not
    // exceed 127 for it to fit a byte.
    std::vector<std::uint8_t> back(windows * period.size());
    Autocorrelation acf(window);
    for (std::size_t w = 0; w < windows; ++w) {
        acf.Compute(envelope.data() + w * hop, window, lags, r);
        for (std::size_t j = 0; j < period.size(); ++j) {
            double evidence = 0.0;
            int teeth = 0;
            for (int k = 1; period[j] * k <= span; ++k, ++teeth)
                evidence += Near(r, period[j] * k);
            // The mean, not the sum, is used because fast candidates have more teeth: over a span
            // of 200, a period of 50 has four and one of 100 has two.
            evidence /= std::max(teeth, 1);
            const double local = o.evidenceWeight * evidence + prior[j];
            if (w == 0) {
                next[j] = local;
                continue;
            }
            double best = -std::numeric_limits<double>::infinity();
            int from = 0;
            for (int d = -reach; d <= reach; ++d) {
                const int i = static_cast<int>(j) + d;
                if (i < 0 || i >= bins)
                    continue;
                const double step = static_cast<double>(d) / o.binsPerOctave;
                // The cost grows with the square of the step in octaves, so one large jump costs
                // more than the same change spread over several windows.
                const double s = score[static_cast<std::size_t>(i)] - o.changeCost * step * step;
                if (s > best) {
                    best = s;
                    from = d;
                }
            }
            next[j] = best + local;
            back[w * period.size() + j] = static_cast<std::uint8_t>(from + reach);
        }
        score.swap(next);
    }
    // `score` now holds the last window's totals, since the final swap moved them out of `next`.
    std::size_t state = static_cast<std::size_t>(std::max_element(score.begin(), score.end()) - score.begin());
    m_periods.assign(windows, 0.0);
    for (std::size_t w = windows; w-- > 0;) {
        m_periods[w] = period[state];
        // Undoes the shift to find the previous window's candidate: from state 10 with a reach of
        // 3, a stored 5 leads back to state 12.
        if (w > 0)
            state = static_cast<std::size_t>(static_cast<int>(state) + back[w * period.size() + state] - reach);
    }
}

double TempoPath::PeriodAt(double n) const {
    if (m_periods.empty())
        return 60.0 * m_frameRate / 120.0;
    // Position in hops from the first window's centre. With that centre at 400 and a hop of 100,
    // frame 450 gives 0.5, halfway between the first two periods. Frames before the first centre
    // or after the last take the nearest end's period.
    const double x = (n - m_firstCentre) / m_hopFrames;
    if (x <= 0.0)
        return m_periods.front();
    const auto i = static_cast<std::size_t>(x);
    if (i + 1 >= m_periods.size())
        return m_periods.back();
    const double f = x - static_cast<double>(i);
    return m_periods[i] + f * (m_periods[i + 1] - m_periods[i]);
}
