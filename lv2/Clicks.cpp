#include "lv2/Clicks.h"

#include "clicks/ClickFile.h"
#include "dsp/CadenzEffect.h"
#include "platform/ModuleResources.h"
#include "plugin/Utf16Text.h"

namespace cadenz::lv2 {

CBuiltInClicks::CBuiltInClicks() : m_pSilence(new double[kSilenceLength]())
{
    // The effect's loader, so that the plug-in plays what a stream plays.
    CCadenzEffect loader;
    for (int32_t i = 0; i < CADENZ_SOUND_COUNT; ++i) {
        loader.LoadBuiltInClick(i);
        m_pSounds[i].reset(loader.m_pClick);
        m_nLengths[i] = loader.m_pClick != nullptr ? loader.m_nClickLength : 0;
        loader.m_pClick = nullptr;
        loader.m_nClickLength = 0;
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
    ClickFileSamples file = ReadClickFile(Utf8ToUtf16(path).c_str(), rate);
    if (file.messageId != 0) {
        message = Utf16ToUtf8(LoadModuleString(file.messageId));
        return nullptr;
    }
    auto click = std::make_unique<CLoadedClick>();
    click->m_path = path;
    click->m_pSamples = std::move(file.samples);
    click->m_nLength = static_cast<int32_t>(file.length);
    return click;
}

}  // namespace cadenz::lv2
