#include "plugin/OpenStream.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "dsp/CadenzEffect.h"

namespace {

// The analysis is sized for qualities from 1.0 to 2.0.
double ClampedQuality(double quality)
{
    if (std::isnan(quality))
        return 1.0;
    return std::clamp(quality, 1.0, 2.0);
}

}  // namespace

EStreamOpen OpenStreamOn(CadenzSettings& settings, const CadenzStreamInfo& format,
                         CBeatObserver* observer)
{
    settings.NotStereo = format.nChannels != 2 ? 1 : 0;
    // The record holds the effect only once it is complete; an exception
    // other than running out of memory goes on to the export's guard.
    settings.Effect = nullptr;
    std::unique_ptr<CCadenzEffect> effect;
    try {
        effect = std::make_unique<CCadenzEffect>();
        const double quality = ClampedQuality(settings.Quality);
        effect->m_nQuality = static_cast<int32_t>(quality * 100.0);
        effect->m_dUpdateInterval = 0.04 / quality;
        // Init sizes the analysis from m_nQuality and puts the silent
        // default click in place; the loaders then replace that click.
        effect->Init(format);
        effect->m_dClickVolume = settings.ClickVolume;
        effect->m_bFreqModulation = settings.FreqModulation;
        effect->SetBeatObserver(observer);
        if (settings.Mode == 0)
            effect->LoadBuiltInClick(settings.PresetUse);
        else
            effect->LoadClickFile(settings);
    } catch (const std::bad_alloc&) {
        return EStreamOpen::NoEffect;
    }
    settings.Effect = static_cast<CBaseEffect*>(effect.release());
    return EStreamOpen::Opened;
}
