/*
 * Turns one frame of samples into log-compressed band values. The constructor does the costly work
 * once: the Hann window, the FFTW buffers and plan, and for each band a first bin with a row of
 * normalised weights. Bands then windows the frame into the plan's input, transforms it, scales
 * the magnitudes and sums each band's weighted bins. The buffers are shared between calls, so two
 * calls on one object must not overlap.
 */
#include "offline/MelBands.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <new>

namespace {

double Mel(double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); }
// Exact inverse of Mel, so band edges spaced evenly in mel convert back to hertz; 700 Hz
// corresponds to about 781 mel.
double Hz(double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); }

}  // namespace

struct MelBands::Plan {
    float* in = nullptr;
    fftwf_complex* out = nullptr;
    fftwf_plan plan = nullptr;
    std::vector<float> magnitude;
};

MelBands::MelBands(std::size_t size, double sampleRate, const MelBandsOptions& options)
    : m_size(size), m_plan(new Plan), m_compression(static_cast<float>(options.compression)) {
    m_window.resize(size);
    // Dividing by `size` rather than `size - 1` gives the periodic Hann window: 0 at the first
    // sample and 1 at exactly size / 2.
    for (std::size_t i = 0; i < size; ++i)
        m_window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) /
                                                               static_cast<double>(size)));
    // The planner is shared inside FFTW; batches plan on several threads.
    fftwf_make_planner_thread_safe();
    m_plan->in = fftwf_alloc_real(size);
    m_plan->out = fftwf_alloc_complex(size / 2 + 1);
    if (!m_plan->in || !m_plan->out)
        throw std::bad_alloc();
    // FFTW_ESTIMATE picks the same algorithm on every run, so every run gives the same bits.
    m_plan->plan = fftwf_plan_dft_r2c_1d(static_cast<int>(size), m_plan->in, m_plan->out,
                                         FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
    if (!m_plan->plan)
        throw std::bad_alloc();
    m_plan->magnitude.resize(size / 2 + 1);

    const std::size_t bins = size / 2 + 1;
    const double binHz = sampleRate / static_cast<double>(size);
    // Keeps the top edge below the Nyquist frequency: at 8000 Hz a requested 5000 Hz becomes 3600,
    // while at 44100 Hz it stands.
    const double top = std::min(options.highestHz, 0.45 * sampleRate);
    const auto bandCount = static_cast<std::size_t>(options.bands);
    auto warp = [&](double hz) { return options.logSpacing ? std::log(hz) : Mel(hz); };
    auto unwarp = [&](double v) { return options.logSpacing ? std::exp(v) : Hz(v); };
    const double low = warp(options.lowestHz), high = warp(top);
    // The range is cut into bandCount + 1 equal steps on the warped scale, and each triangle spans
    // two of them. Neighbours therefore overlap by half: one band's centre is the next band's
    // lower edge.
    for (std::size_t b = 0; b < bandCount; ++b) {
        const double lo = unwarp(low + (high - low) * static_cast<double>(b) / static_cast<double>(bandCount + 1));
        const double mid = unwarp(low + (high - low) * static_cast<double>(b + 1) / static_cast<double>(bandCount + 1));
        const double hi = unwarp(low + (high - low) * static_cast<double>(b + 2) / static_cast<double>(bandCount + 1));
        // `first == bins` means that no bin has been found yet. The scan starts at bin 1, which
        // leaves the constant offset of the signal out of the bands.
        std::size_t first = bins, last = 0;
        std::vector<float> weights;
        for (std::size_t k = 1; k < bins; ++k) {
            const double f = static_cast<double>(k) * binHz;
            if (f <= lo || f >= hi)
                continue;
            if (first == bins)
                first = k;
            last = k;
        }
        if (first == bins) {
            // A band narrower than a bin takes the bin nearest its centre.
            first = last = std::clamp<std::size_t>(static_cast<std::size_t>(std::lround(mid / binHz)),
                                                   1, bins - 1);
        }
        double sum = 0.0;
        for (std::size_t k = first; k <= last; ++k) {
            const double f = static_cast<double>(k) * binHz;
            double w = f < mid ? (f - lo) / (mid - lo) : (hi - f) / (hi - mid);
            // A lone bin may lie outside lo..hi, where the triangle is zero or negative; full
            // weight keeps `sum` above zero for the division below.
            if (first == last)
                w = 1.0;
            weights.push_back(static_cast<float>(std::max(w, 0.0)));
            sum += weights.back();
        }
        // Each band a weighted mean of its bins: wide bands do not outweigh narrow ones.
        for (float& w : weights)
            w = static_cast<float>(w / sum);
        m_bandStart.push_back(first);
        m_bandWeights.push_back(std::move(weights));
    }
}

MelBands::~MelBands() {
    // Plan has no destructor of its own, so the FFTW objects are released here before the
    // unique_ptr deletes the struct.
    if (m_plan->plan)
        fftwf_destroy_plan(m_plan->plan);
    fftwf_free(m_plan->in);
    fftwf_free(m_plan->out);
}

void MelBands::Bands(const float* frame, float* bands) {
    for (std::size_t i = 0; i < m_size; ++i)
        m_plan->in[i] = frame[i] * m_window[i];
    fftwf_execute(m_plan->plan);
    // A full-scale sine's peak bin is size / 4 with a Hann window.
    const float scale = 4.0f / static_cast<float>(m_size);
    for (std::size_t k = 0; k < m_plan->magnitude.size(); ++k) {
        const float re = m_plan->out[k][0], im = m_plan->out[k][1];
        m_plan->magnitude[k] = std::sqrt(re * re + im * im) * scale;
    }
    for (std::size_t b = 0; b < m_bandStart.size(); ++b) {
        const std::vector<float>& w = m_bandWeights[b];
        float e = 0.0f;
        for (std::size_t i = 0; i < w.size(); ++i)
            e += w[i] * m_plan->magnitude[m_bandStart[b] + i];
        // Silence maps to exactly 0. With a compression of 10, a band magnitude of 1 gives ln 11,
        // about 2.4, and 0.01 gives about 0.095.
        bands[b] = std::log1p(m_compression * e);
    }
}
