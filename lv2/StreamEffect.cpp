/*
 * Opens the core's click processor on samples the plug-in lends it, and turns the quality and
 * volume controls into clamped doubles.
 */
#include "lv2/StreamEffect.h"

#include <algorithm>
#include <cmath>
#include <utility>


namespace cadenz::lv2 {

namespace {

double Hundredths(float value)
{
    // The float nearest 1.15 is about 1.14999998; times 100 it rounds to 115, and 115 / 100 is the
    // double 1.15.
    return std::round(static_cast<double>(value) * 100.0) / 100.0;
}

}  // namespace

EffectPtr OpenEffect(double quality, uint32_t rate, uint16_t channels, ClickView click)
{
    CProcessorConfig config;
    config.rate = rate;
    config.channels = channels;
    config.quality = CProcessorConfig::ClampedQuality(quality);
    config.volume = 1.0;
    config.freqModulation = 1;
    config.click = CProcessorClick::Lent(click.samples, click.length);
    EffectPtr effect = CCadenzProcessor::Open(std::move(config)).processor;
    // Below its lowest rate the core sets up no analysis and passes audio through.
    if (effect == nullptr || !effect->Analysing())
        return nullptr;
    return effect;
}

void LendClick(CCadenzProcessor& effect, ClickView click)
{
    effect.LendClick(click.samples, click.length);
}

double QualityOf(float control)
{
    // std::clamp would hand a NaN straight back, so it is caught first.
    if (std::isnan(control))
        return 2.0;
    return std::clamp(Hundredths(control), 1.0, 2.0);
}

double VolumeOf(float percent)
{
    if (std::isnan(percent))
        return 1.0;
    // Percent becomes gain: 50 gives 0.5, the cap of 200 gives 2.0.
    return std::clamp(Hundredths(percent), 0.0, 200.0) / 100.0;
}

}  // namespace cadenz::lv2
