#include "plugin/OpenStream.h"

#include <algorithm>
#include <cmath>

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

int32_t OpenStreamOn(CadenzSettings& settings, const CadenzStreamInfo& format)
{
    settings.NotStereo = format.nChannels != 2 ? 1 : 0;
    auto* effect = new CCadenzEffect();
    settings.Effect = static_cast<CBaseEffect*>(effect);
    try {
        const double quality = ClampedQuality(settings.Quality);
        effect->m_nQuality = static_cast<int32_t>(quality * 100.0);
        effect->m_dUpdateInterval = 0.04 / quality;
        // Init sizes the analysis from m_nQuality and puts the silent
        // default click in place; the loaders then replace that click.
        effect->Init(format);
        effect->m_dClickVolume = settings.ClickVolume;
        effect->m_bFreqModulation = settings.FreqModulation;
        if (settings.Mode == 0)
            effect->LoadBuiltInClick(settings.PresetUse);
        else
            effect->LoadClickFile(settings);
    } catch (...) {
        settings.Effect = nullptr;
        delete effect;
        throw;
    }
    return 0;
}
