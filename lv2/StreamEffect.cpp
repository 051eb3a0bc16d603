#include "lv2/StreamEffect.h"

#include <algorithm>
#include <cmath>

#include "plugin/OpenStream.h"
#include "plugin/StreamFrame.h"

namespace cadenz::lv2 {

namespace {

double Hundredths(float value)
{
    return std::round(static_cast<double>(value) * 100.0) / 100.0;
}

}  // namespace

EffectPtr OpenEffect(double quality, uint32_t rate, uint16_t channels, ClickView click)
{
    CadenzSettings settings{};
    settings.Quality = quality;
    settings.ClickVolume = 1.0;
    settings.FreqModulation = 1;
    settings.Mode = 0;
    settings.PresetUse = -1;  // no sound of the bank's: the plug-in lends its own
    const CadenzStreamInfo format{3, channels, rate};
    if (OpenStreamOn(settings, format) != EStreamOpen::Opened)
        return nullptr;
    // A stream's effect is always the click effect.
    EffectPtr effect(static_cast<CCadenzEffect*>(EffectOf(settings)));
    // Below its lowest rate the core sets up no analysis and passes audio through.
    if (!effect->Analysing())
        return nullptr;
    LendClick(*effect, click);
    return effect;
}

void LendClick(CCadenzEffect& effect, ClickView click)
{
    effect.LendClick(click.samples, click.length);
}

double QualityOf(float control)
{
    if (std::isnan(control))
        return 2.0;
    return std::clamp(Hundredths(control), 1.0, 2.0);
}

double VolumeOf(float percent)
{
    if (std::isnan(percent))
        return 1.0;
    return std::clamp(Hundredths(percent), 0.0, 200.0) / 100.0;
}

}  // namespace cadenz::lv2
