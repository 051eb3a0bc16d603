// Log-compressed band magnitudes of one Hann-windowed frame, on bands spaced
// evenly on the mel scale, computed with FFTW.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

class Spectrum {
public:
    // A window of `size` samples (a power of two) at `sampleRate`.
    Spectrum(std::size_t size, double sampleRate);
    ~Spectrum();
    Spectrum(const Spectrum&) = delete;
    Spectrum& operator=(const Spectrum&) = delete;

    std::size_t Size() const { return m_size; }
    std::size_t BandCount() const { return m_bandStart.size(); }
    // `frame` holds Size() samples; `bands` gets BandCount() values.
    void Bands(const float* frame, float* bands);

private:
    struct Plan;
    std::size_t m_size;
    std::vector<float> m_window;
    std::vector<std::size_t> m_bandStart;  // first bin of each band
    std::vector<std::vector<float>> m_bandWeights;
    std::unique_ptr<Plan> m_plan;
};
