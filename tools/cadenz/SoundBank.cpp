/*
 * Lists the built-in click sounds and decodes them through the effect itself. An index counts from
 * 0 and serves both as the offset from the first string resource and as the number given to the
 * effect's loader.
 */
#include "tools/cadenz/SoundBank.h"

#include <cstdio>

#include "dsp/CadenzEffect.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"
#include "core/Utf16Text.h"

std::vector<std::string> BuiltInSoundNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < CADENZ_SOUND_COUNT; ++i)
        names.push_back(Utf16ToUtf8(LoadModuleString(CADENZ_ID_FIRST_SOUND + i)));
    return names;
}

std::vector<double> BuiltInSoundSamples(int index)
{
    // The effect's own loader, so that the tool hears what a stream plays.
    CCadenzEffect effect;
    const CadenzStreamInfo format{3, 1, 44100};
    effect.Init(format);
    effect.LoadBuiltInClick(index);
    // Copied out because the effect, a local object, is gone after the return.
    return std::vector<double>(effect.m_pClick, effect.m_pClick + effect.m_nClickLength);
}

void PrintSoundList(std::ostream& out)
{
    const std::vector<std::string> names = BuiltInSoundNames();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        // Each sound is loaded just to measure it; 4410 samples at 44100 Hz print as 100.0 ms.
        const std::size_t samples = BuiltInSoundSamples(i).size();
        char line[160];
        std::snprintf(line, sizeof line, "%2d  %-20s %7zu samples  %6.1f ms\n", i,
                      names[i].c_str(), samples, samples * 1000.0 / 44100.0);
        out << line;
    }
}
