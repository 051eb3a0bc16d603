#include "plugin/OpenStream.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "clicks/ClickBank.h"
#include "clicks/ClickFile.h"
#include "core/SettingsSchema.h"
#include "dsp/CadenzEffect.h"
#include "platform/MessageBox.h"
#include "platform/ModuleResources.h"

namespace {

// The analysis is sized for qualities from 1.0 to 2.0.
double ClampedQuality(double quality)
{
    if (std::isnan(quality))
        return 1.0;
    return std::clamp(quality, 1.0, 2.0);
}

// A click file that cannot serve is named to the user; the stream keeps
// the silent click all the same.
void TellWhyNot(EClickLoad result)
{
    if (const uint32_t message = ClickLoadMessage(result))
        ShowMessage(LoadModuleString(message).c_str());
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
        ClickSamples click =
            settings.Mode == 0
                ? LoadBuiltInClick(settings.PresetUse)
                : LoadClickFile(ClickFileNameOf(settings).c_str(), effect->m_nSampleRate);
        if (click.result == EClickLoad::Loaded)
            effect->SetClick(std::move(click.samples), click.count);
        else
            TellWhyNot(click.result);
    } catch (const std::bad_alloc&) {
        return EStreamOpen::NoEffect;
    }
    settings.Effect = static_cast<CBaseEffect*>(effect.release());
    return EStreamOpen::Opened;
}
