// Log-compressed band magnitudes of one Hann-windowed frame, on bands spaced
// evenly on the mel scale, computed with FFTW.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

struct MelBandsOptions {
    // From the kick's fundamental to the top of a snare's crack: cymbals and
    // hats above it mark subdivisions more than beats, and outvote the kick
    // and bass when they count.
    double lowestHz = 30.0;
    double highestHz = 5000.0;
    int bands = 40;
    // log(1 + 10 * magnitude): gentle enough that a quiet hat's rise from
    // silence does not match a kick's.
    double compression = 10.0;
    bool logSpacing = false;  // else mel
    double windowSeconds = 0.04;  // rounded up to a power of two of samples
};

class MelBands {
public:
    // A window of `size` samples (a power of two) at `sampleRate`.
    MelBands(std::size_t size, double sampleRate, const MelBandsOptions& options = {});
    ~MelBands();
    MelBands(const MelBands&) = delete;
    MelBands& operator=(const MelBands&) = delete;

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
    float m_compression;
};
