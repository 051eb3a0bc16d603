/*
 * Turns a configuration into a running click effect, or into a reason and value for turning it
 * down. Opening checks the plain values before anything is built, sets what sizes the analysis,
 * weighs its memory, runs Init, and only then applies volume, modulation, observer and click. A
 * refusal travels back as an opening without a processor, which can word itself for a user. The
 * later setters repeat the volume and click checks and leave the effect as it was when one fails.
 */
#include "dsp/CadenzProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <utility>

#include "dsp/EnvelopeRate.h"

namespace {

// A null pointer passes only with length 0, so an empty click is valid, while a negative length
// fails even with samples present.
bool ValidClick(const double* samples, int32_t length)
{
    return length >= 0 && (samples != nullptr || length == 0);
}

// The first value of `c` that the processor cannot run with; the value
// goes to `value`.
EProcessorRefusal CheckConfig(const CProcessorConfig& c, double& value)
{
    // Written as a negated range so that NaN is refused too: each comparison with NaN is false,
    // and the negation makes that a refusal.
    if (!(c.quality >= CProcessorConfig::kMinQuality && c.quality <= CProcessorConfig::kMaxQuality)) {
        value = c.quality;
        return EProcessorRefusal::QualityOutOfRange;
    }
    if (!std::isfinite(c.volume)) {
        value = c.volume;
        return EProcessorRefusal::VolumeOutOfRange;
    }
    const CProcessorClick& click = c.click;
    const bool both = click.owned != nullptr && click.lent != nullptr;
    const double* samples = click.owned != nullptr ? click.owned.get() : click.lent;
    // No samples and no length: the silent click.
    if (both || !ValidClick(samples, click.length)) {
        // The length is reported even when the fault is that both kinds were given.
        value = click.length;
        return EProcessorRefusal::ClickOutOfRange;
    }
    return EProcessorRefusal::None;
}

CProcessorOpening Refused(EProcessorRefusal reason, double value, uint32_t rate)
{
    CProcessorOpening opening;
    opening.reason = reason;
    opening.value = value;
    opening.rate = rate;
    return opening;
}

}  // namespace

CProcessorClick CProcessorClick::Owned(std::unique_ptr<double[]> samples, int32_t length)
{
    CProcessorClick click;
    click.owned = std::move(samples);
    click.length = length;
    return click;
}

CProcessorClick CProcessorClick::Lent(const double* samples, int32_t length)
{
    CProcessorClick click;
    click.lent = samples;
    click.length = length;
    return click;
}

double CProcessorConfig::ClampedQuality(double quality)
{
    // NaN compares false with both bounds, so clamp would not bring it into range, and
    // Candidates() would then convert NaN to an integer, which is undefined.
    if (std::isnan(quality))
        return kMinQuality;
    return std::clamp(quality, kMinQuality, kMaxQuality);
}

std::string CProcessorOpening::Message() const
{
    char text[200];
    switch (reason) {
    case EProcessorRefusal::None:
        return {};
    case EProcessorRefusal::QualityOutOfRange:
        std::snprintf(text, sizeof text, "the quality %g is outside %.1f to %.1f", value,
                      CProcessorConfig::kMinQuality, CProcessorConfig::kMaxQuality);
        break;
    case EProcessorRefusal::VolumeOutOfRange:
        std::snprintf(text, sizeof text, "the click volume %g is not a finite gain", value);
        break;
    case EProcessorRefusal::ClickOutOfRange:
        std::snprintf(text, sizeof text,
                      "a click of %.0f samples needs that many, and only one kind (owned or lent)",
                      value);
        break;
    case EProcessorRefusal::RateTooLarge:
        std::snprintf(text, sizeof text,
                      "cannot be analysed at %u Hz: its analysis would take more than %u MiB (a "
                      "rate with no small divisor, such as a prime, or far above 384 kHz)",
                      rate, static_cast<unsigned>(CCadenzEffect::kMaxAnalysisBytes >> 20));
        break;
    case EProcessorRefusal::OutOfMemory:
        return "not enough memory for the beat analysis";
    }
    return text;
}

CCadenzProcessor::CCadenzProcessor(std::unique_ptr<CCadenzEffect> effect)
    : m_pEffect(std::move(effect))
{
}

CProcessorOpening CCadenzProcessor::Open(CProcessorConfig config)
{
    // Only the first fault is reported, in the order quality, volume, click.
    double value = 0.0;
    const EProcessorRefusal fault = CheckConfig(config, value);
    if (fault != EProcessorRefusal::None)
        return Refused(fault, value, config.rate);

    CProcessorOpening opening;
    opening.rate = config.rate;
    try {
        auto effect = std::make_unique<CCadenzEffect>();
        // Init sizes the analysis from these two.
        effect->m_nQuality = config.Candidates();
        // At quality 1.5 the effect gets 150 candidates and an interval of 0.04 / 1.5, about
        // 0.0267 s.
        effect->m_dUpdateInterval = config.UpdateInterval();
        // The period limits are not checked here, since Init ignores one that leaves no range:
        // with 0.5 and 0.4 it takes the floor of 0.5, skips the ceiling below it and searches up
        // to 1.3 s.
        effect->m_dPeriodFloor = config.minPeriod;
        effect->m_dPeriodCeiling = config.maxPeriod;
        // Init refuses such a rate as out of memory; asked first, the reason is known.
        const uint32_t envelopeRate = EnvelopeRateOf(config.rate);
        // An envelope rate of 0 means no analysis to weigh: Init then sets none up and the audio
        // passes through.
        if (envelopeRate != 0 &&
            effect->AnalysisBytes(config.rate, envelopeRate) > CCadenzEffect::kMaxAnalysisBytes)
            return Refused(EProcessorRefusal::RateTooLarge, 0.0, config.rate);
        CadenzStreamInfo info{};
        info.nChannels = config.channels;
        info.nSamplesPerSec = config.rate;
        // Init puts the silent click in place; a given click replaces it.
        effect->Init(info);
        effect->m_dClickVolume = config.volume;
        effect->m_bFreqModulation = config.freqModulation;
        effect->SetBeatObserver(config.observer);
        CProcessorClick& click = config.click;
        // CheckConfig has ruled out both kinds at once, so the order of the tests decides nothing;
        // with neither, the silent click stays.
        if (click.owned != nullptr)
            effect->SetClick(std::move(click.owned), click.length);
        else if (click.lent != nullptr)
            effect->LendClick(click.lent, click.length);
        // The constructor is private, which std::make_unique could not reach.
        opening.processor.reset(new CCadenzProcessor(std::move(effect)));
    } catch (const std::bad_alloc&) {
        // Catches a failed allocation at any step above, Init's included; the half-built effect is
        // freed as the try block unwinds.
        return Refused(EProcessorRefusal::OutOfMemory, 0.0, config.rate);
    }
    return opening;
}

std::unique_ptr<CCadenzEffect> CCadenzProcessor::Release(std::unique_ptr<CCadenzProcessor> processor)
{
    // The processor must not be null. It is destroyed after the call, but its pointer is empty by
    // then, so the effect lives on with the caller.
    return std::move(processor->m_pEffect);
}

bool CCadenzProcessor::SetVolume(double volume)
{
    // Zero and negative gains pass; only NaN and the infinities are refused.
    if (!std::isfinite(volume))
        return false;
    m_pEffect->m_dClickVolume = volume;
    return true;
}

bool CCadenzProcessor::SetClick(std::unique_ptr<double[]> samples, int32_t length)
{
    if (!ValidClick(samples.get(), length))
        return false;
    // The lend stops the click sounding; the owned samples then replace the old ones.
    m_pEffect->LendClick(samples.get(), length);
    // Moving hands over the same array, so the pointer just lent stays valid; the lend has to come
    // first, as samples is null after the move.
    m_pEffect->SetClick(std::move(samples), length);
    return true;
}

bool CCadenzProcessor::LendClick(const double* samples, int32_t length)
{
    if (!ValidClick(samples, length))
        return false;
    m_pEffect->LendClick(samples, length);
    return true;
}
