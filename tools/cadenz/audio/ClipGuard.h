// Keeps the mixed output inside full scale: the output is held in an
// unnamed temporary file (CHeldMix), and once its peak is known the whole
// of it (music and click alike) is scaled just enough, then encoded. A run
// that would not clip is encoded exactly as it came: into a file, as it
// comes, in case it needs no gain; that early output stops at the first
// sample beyond full scale, since it is then certain to be begun again
// from the held output, scaled. Given the input to read again, the held
// output keeps only the runs where a click sounds (CHeldMix).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/cadenz/audio/AudioSink.h"
#include "tools/cadenz/audio/HeldMix.h"

struct GuardReport {
    float peak = 0.0f;     // largest magnitude of the mixed output
    int64_t beyond = 0;    // samples beyond full scale before any gain
    double gainDb = 0.0;   // the gain applied; 0 when none was needed
};

// Measures the output on its way to `target`. With `guard`, holds it back
// until Finish; without it, passes every block straight on.
class CClipGuard : public CAudioSink {
public:
    // The held output lies in `tempFolder` (TemporaryFolder's choice), in
    // the sample size of `inputFormat` (libsndfile's) where that is exact;
    // `input`, if given, reads the stream's input again (it must outlive
    // the guard).
    CClipGuard(CAudioSink& target, int channels, bool guard, const std::string& tempFolder = "",
               int inputFormat = 0, CDrySource* input = nullptr);

    void Dry(const float* interleaved, int64_t frames) override;
    bool WantsDry() const override { return m_held && m_held->TakesInput(); }
    void Write(const float* interleaved, int64_t frames) override;
    // Scales and passes on what was held back. A file error when the
    // temporary file fails.
    GuardReport Finish();

private:
    // The peak and the samples beyond full scale of n more samples.
    void Measure(const float* samples, int64_t n);

    CAudioSink& m_target;
    int m_nChannels;
    // Input samples whose mix has not come out yet, from m_nDryAt on.
    std::vector<float> m_dry;
    std::size_t m_nDryAt = 0;
    std::optional<CHeldMix> m_held;  // none: not guarding
    bool m_bAhead = false;       // held, and passed on at once as well
    bool m_bRestartable = false;  // what went on early can be taken back
    GuardReport m_report;
};

// The gain that brings `peak` to full scale; 1 when it is there already.
double GuardGain(float peak);
