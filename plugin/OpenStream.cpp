#include "plugin/OpenStream.h"

#include <cmath>
#include <memory>
#include <new>
#include <utility>

#include "clicks/ClickBank.h"
#include "clicks/ClickFile.h"
#include "core/SettingsSchema.h"
#include "platform/MessageBox.h"
#include "platform/ModuleResources.h"

namespace {

// A click file that cannot serve is named to the user; the stream keeps
// the silent click all the same.
void TellWhyNot(EClickLoad result)
{
    if (const uint32_t message = ClickLoadMessage(result))
        ShowMessage(LoadModuleString(message).c_str());
}

}  // namespace

CProcessorConfig ProcessorConfigOf(const CadenzSettings& settings, const CadenzStreamInfo& format)
{
    CProcessorConfig config;
    config.rate = format.nSamplesPerSec;
    config.channels = format.nChannels;
    config.quality = CProcessorConfig::ClampedQuality(settings.Quality);
    // A gain that is not finite would put itself on every beat of the host's
    // audio: such a record plays no click, and its stream opens all the same.
    config.volume = std::isfinite(settings.ClickVolume) ? settings.ClickVolume : 0.0;
    config.freqModulation = settings.FreqModulation;
    return config;
}

ClickSamples RecordClick(const CadenzSettings& settings, uint32_t rate)
{
    if (settings.Mode == 0)
        return LoadBuiltInClick(settings.PresetUse);
    return LoadClickFile(ClickFileNameOf(settings).c_str(), rate);
}

EStreamOpen OpenStreamOn(CadenzSettings& settings, const CadenzStreamInfo& format,
                         CBeatObserver* observer)
{
    settings.NotStereo = format.nChannels != 2 ? 1 : 0;
    // The record holds the effect only once it is complete; an exception
    // other than running out of memory goes on to the export's guard.
    settings.Effect = nullptr;
    CProcessorConfig config = ProcessorConfigOf(settings, format);
    config.observer = observer;
    CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    if (opening.processor == nullptr)
        return EStreamOpen::NoEffect;
    // The loaders replace the silent click that the opening put in place,
    // the file loader reading at the stream's rate.
    try {
        ClickSamples click = RecordClick(settings, format.nSamplesPerSec);
        if (click.result == EClickLoad::Loaded)
            opening.processor->SetClick(std::move(click.samples), click.count);
        else
            TellWhyNot(click.result);
    } catch (const std::bad_alloc&) {
        return EStreamOpen::NoEffect;
    }
    settings.Effect =
        static_cast<CBaseEffect*>(CCadenzProcessor::Release(std::move(opening.processor)).release());
    return EStreamOpen::Opened;
}
