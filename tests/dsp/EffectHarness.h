// Builds and drives a click effect the way every front end opens one, on
// signals made in the test.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "dsp/CadenzEffect.h"
#include "dsp/CadenzEffectView.h"
#include "dsp/CadenzProcessor.h"
#include "dsp/DetMath.h"
#include "support/TestNoise.h"

// The two writes the tests make past the effect's interface, on its stages.
struct CCadenzEffectTestAccess {
    static void ScheduleBeat(CCadenzEffect& e, double time)
    {
        e.Stages().m_Cycle.BeatList().Place(time, 10.0);
    }
    static void SetEnergySum(CCadenzEffect& e, double sum)
    {
        const double shares[CCadenzEffect::kBands] = {sum};
        e.Stages().m_Cycle.SetEnergies(shares);
    }
};

namespace cadenz::test {

struct EffectOptions {
    uint32_t rate = 44100;
    uint16_t channels = 2;
    double quality = 1.0;
    double volume = 1.0;
    int32_t modulation = 0;
};

inline CCadenzEffectView View(const CCadenzEffect& effect)
{
    return CCadenzEffectView(effect);
}

inline std::unique_ptr<double[]> CopyOf(const std::vector<double>& click)
{
    auto samples = std::make_unique<double[]>(click.size());
    std::copy(click.begin(), click.end(), samples.get());
    return samples;
}

inline void SetClick(CCadenzEffect& effect, const std::vector<double>& click)
{
    effect.SetClick(CopyOf(click), static_cast<int32_t>(click.size()));
}

// The processor's configuration for these options: `click` samples, or
// none (the silent click).
inline CProcessorConfig ConfigOf(const EffectOptions& o, const std::vector<double>& click = {})
{
    CProcessorConfig config;
    config.rate = o.rate;
    config.channels = o.channels;
    config.quality = o.quality;
    config.volume = o.volume;
    config.freqModulation = o.modulation;
    if (!click.empty())
        config.click = CProcessorClick::Owned(CopyOf(click), static_cast<int32_t>(click.size()));
    return config;
}

// The effect of a processor opened as every front end opens it; a refusal
// fails the test with its reason.
inline std::unique_ptr<CCadenzEffect> MakeEffect(const EffectOptions& o,
                                                 const std::vector<double>& click = {})
{
    CProcessorOpening opening = CCadenzProcessor::Open(ConfigOf(o, click));
    if (opening.processor == nullptr)
        throw std::runtime_error("the processor did not open: " + opening.Message());
    return CCadenzProcessor::Release(std::move(opening.processor));
}

// A click whose every sample is nonzero and tells its own index.
inline std::vector<double> IndexedClick(int length)
{
    std::vector<double> click(length);
    for (int i = 0; i < length; ++i)
        click[i] = (i + 1) / 4096.0;
    return click;
}

// Non-interleaved channels of one signal, processed in blocks.
struct Signal {
    std::vector<std::vector<float>> channels;

    Signal(std::size_t count, std::size_t frames) : channels(count, std::vector<float>(frames)) {}
    std::size_t Frames() const { return channels.empty() ? 0 : channels[0].size(); }

    void Process(CCadenzEffect& effect, std::size_t block)
    {
        for (std::size_t first = 0; first < Frames(); first += block) {
            const std::size_t n = std::min(block, Frames() - first);
            CBufferDescriptor d;
            for (auto& c : channels)
                d.m_Channels.PushBack(c.data() + first);
            d.m_nFrames = static_cast<int32_t>(n);
            effect.DoProcess(std::move(d));
        }
    }
};

// The signals use the deterministic maths so that both builds feed the
// effect the same bits.
// A pulse train: a decaying noise burst (drum-like) every `period` seconds
// from `start`, over low-level noise.
inline Signal PulseTrain(uint32_t rate, double seconds, double period, double start,
                         std::vector<double>* pulses = nullptr)
{
    const std::size_t frames = static_cast<std::size_t>(seconds * rate);
    Signal s(2, frames);
    Noise noise(12345);
    for (std::size_t i = 0; i < frames; ++i) {
        const double bed = 0.01 * noise.Next();
        s.channels[0][i] = static_cast<float>(bed);
        s.channels[1][i] = static_cast<float>(bed);
    }
    for (double t = start; t < seconds; t += period) {
        if (pulses != nullptr)
            pulses->push_back(t);
        const std::size_t at = static_cast<std::size_t>(t * rate);
        const std::size_t length = rate / 20;
        for (std::size_t k = 0; k < length && at + k < frames; ++k) {
            const double env = dmath::Exp(-static_cast<double>(k) / (0.008 * rate));
            const double low = dmath::Sin(2 * 3.141592653589793 * 90.0 * k / rate);
            const double v = 0.8 * env * (0.6 * low + 0.4 * noise.Next());
            s.channels[0][at + k] += static_cast<float>(v);
            s.channels[1][at + k] += static_cast<float>(v);
        }
    }
    return s;
}

}  // namespace cadenz::test

namespace cadenz::test {

// Records every beat with the modulation state the effect set for it.
struct BeatRecorder : CBeatObserver {
    struct Beat {
        double time, period;
        int32_t step, centre, bandwidth;
        uint32_t filterRate;
    };
    const CCadenzEffect* effect = nullptr;
    std::vector<Beat> beats;

    void OnBeat(double time, double period) override
    {
        const CCadenzEffectView view(*effect);
        beats.push_back({time, period, view.ModStep(), view.BandPass().m_nCenterFreq,
                         view.BandPass().m_nBandwidth, view.BandPass().m_nSampleRate});
    }
    void Attach(CCadenzEffect& e)
    {
        effect = &e;
        e.SetBeatObserver(this);
    }
};

// Records the frame (counted from 0) on which each beat's click started:
// the effect tells a beat once its stream time has passed that frame.
struct BeatStarts : CBeatObserver {
    const CCadenzEffect* effect = nullptr;
    std::vector<int64_t> frames;

    void OnBeat(double, double) override
    {
        frames.push_back(std::llround(effect->StreamTime() / effect->SamplePeriod()) - 1);
    }
    void Attach(CCadenzEffect& e)
    {
        effect = &e;
        e.SetBeatObserver(this);
    }
};

// Puts a heavy prediction straight into the list, so that a beat falls due
// on frame `frame` (counted from 0) of a stream at `rate`.
inline void ScheduleBeat(CCadenzEffect& e, int64_t frame, uint32_t rate)
{
    CCadenzEffectTestAccess::ScheduleBeat(e, (static_cast<double>(frame) + 1.5) / rate);
}

}  // namespace cadenz::test
