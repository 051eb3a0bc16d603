/*
 * Gives the tool the built-in sounds' names and samples, both addressed by the same index from 0.
 * PrintSoundList joins the two, loading every sound just to learn its length.
 */
#include "tools/cadenz/settings/SoundBank.h"

#include <cstdio>

#include "clicks/ClickBank.h"
#include "platform/ModuleResources.h"
#include "resources/ResourceIds.h"
#include "core/Utf16Text.h"

std::vector<std::string> BuiltInSoundNames()
{
    std::vector<std::string> names;
    // The string ids must run on without a gap in bank order, because a name's place in the list
    // serves as the sound's index.
    for (int i = 0; i < CADENZ_SOUND_COUNT; ++i)
        names.push_back(Utf16ToUtf8(LoadModuleString(CADENZ_ID_FIRST_SOUND + i)));
    return names;
}

std::vector<double> BuiltInSoundSamples(int index)
{
    // The streams' own loader, so that the tool hears what a stream plays.
    const ClickSamples click = LoadBuiltInClick(index);
    // Copied because the loaded click owns its buffer and goes away on return.
    return std::vector<double>(click.samples.get(), click.samples.get() + click.count);
}

void PrintSoundList(std::ostream& out)
{
    const std::vector<std::string> names = BuiltInSoundNames();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        const std::size_t samples = BuiltInSoundSamples(i).size();
        char line[160];
        // One sample per frame at 44.1 kHz, so 4410 samples show as 100.0 ms.
        std::snprintf(line, sizeof line, "%2d  %-20s %7zu samples  %6.1f ms\n", i,
                      names[i].c_str(), samples, samples * 1000.0 / 44100.0);
        out << line;
    }
}
