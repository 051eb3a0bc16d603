#include "lv2/Clicks.h"

#include "clicks/ClickBank.h"
#include "clicks/ClickFile.h"
#include "core/Utf16Text.h"
#include "platform/ModuleResources.h"

namespace cadenz::lv2 {

CBuiltInClicks::CBuiltInClicks() : m_pSilence(new double[kSilenceLength]())
{
    // The bank's loader, so that the plug-in plays what a stream plays.
    for (int32_t i = 0; i < CADENZ_SOUND_COUNT; ++i) {
        ClickSamples click = LoadBuiltInClick(i);
        if (click.result != EClickLoad::Loaded)
            continue;
        m_pSounds[i] = std::move(click.samples);
        m_nLengths[i] = click.count;
    }
}

ClickView CBuiltInClicks::Sound(int32_t index) const
{
    if (index < 0 || index >= CADENZ_SOUND_COUNT || m_pSounds[index] == nullptr)
        return Silence();
    return {m_pSounds[index].get(), m_nLengths[index]};
}

std::unique_ptr<CLoadedClick> CLoadedClick::Read(const std::string& path, uint32_t rate,
                                                 std::string& message)
{
    ClickSamples file = LoadClickFile(Utf8ToUtf16(path).c_str(), rate);
    if (file.result != EClickLoad::Loaded) {
        message = Utf16ToUtf8(LoadModuleString(ClickLoadMessage(file.result)));
        return nullptr;
    }
    auto click = std::make_unique<CLoadedClick>();
    click->m_path = path;
    click->m_pSamples = std::move(file.samples);
    click->m_nLength = file.count;
    return click;
}

}  // namespace cadenz::lv2
