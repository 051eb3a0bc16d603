// The click effect as every front end builds it: from a checked
// configuration, with the reason when it cannot open, and setters for what a
// host may change while it runs. It shows nothing itself and knows no click
// source: the caller brings the samples (the bank, a file, its own array).
// Opening and SetClick allocate and free; the rest is real-time safe and
// called from the one thread that processes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "dsp/CadenzEffect.h"

// The click's samples: none (the silent click of kSilentClickFrames),
// samples handed over, or samples lent that the caller keeps unchanged for
// as long as the processor may play them.
struct CProcessorClick {
    std::unique_ptr<double[]> owned;
    const double* lent = nullptr;
    int32_t length = 0;

    static CProcessorClick Owned(std::unique_ptr<double[]> samples, int32_t length);
    static CProcessorClick Lent(const double* samples, int32_t length);
};

struct CProcessorConfig {
    // The analysis is sized for qualities from 1.0 to 2.0.
    static constexpr double kMinQuality = 1.0;
    static constexpr double kMaxQuality = 2.0;
    // A host's quality brought into range, as stream opening takes it; NaN
    // counts as the lowest.
    static double ClampedQuality(double quality);

    // Below 150 Hz the processor opens and passes the audio through.
    uint32_t rate = 44100;
    uint16_t channels = 2;
    double quality = 1.0;   // kMinQuality to kMaxQuality
    double volume = 1.0;    // the click's linear gain: any finite value
    int32_t freqModulation = 0;  // nonzero: the click's band-pass sweep on
    CProcessorClick click;
    CBeatObserver* observer = nullptr;  // hears every beat; outlives the processor
    // The candidate beat periods' range in seconds, within 0.33 to 1.3 (the
    // default: all of it); the tool's --tempo-range and --tempo-hint.
    double minPeriod = 0.33;
    double maxPeriod = 1.3;

    // M, the number of candidate periods (1.0 gives 100, 1.999 gives 199).
    int32_t Candidates() const { return static_cast<int32_t>(quality * 100.0); }
    // Seconds between analysis cycles.
    double UpdateInterval() const { return 0.04 / quality; }
};

// Why a processor did not open.
enum class EProcessorRefusal {
    None,
    QualityOutOfRange,  // NaN, or outside kMinQuality to kMaxQuality
    VolumeOutOfRange,   // NaN or infinite: every click would carry it
    ClickOutOfRange,    // a negative length, samples missing, or both kinds given
    RateTooLarge,       // the analysis would take more than kMaxAnalysisBytes
    OutOfMemory,
};

class CCadenzProcessor;

struct CProcessorOpening {
    std::unique_ptr<CCadenzProcessor> processor;  // null unless opened
    EProcessorRefusal reason = EProcessorRefusal::None;
    double value = 0.0;  // the refused quality, volume or click length
    uint32_t rate = 0;

    // Why not, in words for a user ("" when opened).
    std::string Message() const;
};

class CCadenzProcessor {
public:
    // Checks `config` and opens the processor for its stream. Other
    // exceptions than running out of memory go on to the caller.
    static CProcessorOpening Open(CProcessorConfig config);
    // The effect alone, for a caller that must hold a CCadenzEffect (the
    // settings record of the exports).
    static std::unique_ptr<CCadenzEffect> Release(std::unique_ptr<CCadenzProcessor> processor);

    CCadenzProcessor(const CCadenzProcessor&) = delete;
    CCadenzProcessor& operator=(const CCadenzProcessor&) = delete;

    // Processes the block in place; its frames may be any in number.
    void Process(CBufferDescriptor& block) { m_pEffect->ProcessInPlace(block); }

    // From the next frame processed. False, changing nothing, for a volume
    // that is not finite.
    bool SetVolume(double volume);
    void SetFreqModulation(bool on) { m_pEffect->m_bFreqModulation = on ? 1 : 0; }
    // Replaces the click; a click still sounding stops. Frees the old
    // samples: not for the audio thread. False, changing nothing, for a
    // negative length or missing samples.
    bool SetClick(std::unique_ptr<double[]> samples, int32_t length);
    // As SetClick, with samples the caller keeps; allocates and frees
    // nothing.
    bool LendClick(const double* samples, int32_t length);
    void SetBeatObserver(CBeatObserver* observer) { m_pEffect->SetBeatObserver(observer); }

    // False at rates below 150 Hz, whose audio passes through untouched.
    bool Analysing() const { return m_pEffect->Analysing(); }
    // The effect it runs, for the tool's threaded engine and for views.
    CCadenzEffect& Effect() { return *m_pEffect; }
    const CCadenzEffect& Effect() const { return *m_pEffect; }

private:
    explicit CCadenzProcessor(std::unique_ptr<CCadenzEffect> effect);

    std::unique_ptr<CCadenzEffect> m_pEffect;
};
