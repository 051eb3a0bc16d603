/*
 * Looks up sounds and strings in tables compiled into the module, so no file is opened and the
 * sound bytes are handed out without a copy.
 */
#include "platform/ModuleResources.h"

#include <cstdint>
#include <cstring>
#include <strings.h>

#include "platform/posix/EmbeddedResources.h"
#include "resources/ResourceIds.h"

namespace {

struct StringEntry {
    uint32_t id;
    const char16_t* text;
};

// Each CADENZ_STRING in the included table becomes one entry; the empty u"" literal in front makes
// the joined text UTF-16.
constexpr StringEntry kStrings[] = {
#define CADENZ_STRING(id, text) {id, u"" text},
#include "resources/StringTable.inc"
#undef CADENZ_STRING
};

}  // namespace

bool FindModuleResource(uint16_t number, const char* type, ModuleResourceBytes& bytes)
{
    if (strcasecmp(type, "VOICE") != 0)
        return false;
    // The range check must precede the subtraction, which turns the number into an index from 0.
    // On failure bytes is left untouched.
    if (number < CADENZ_ID_FIRST_SOUND || number >= CADENZ_ID_FIRST_SOUND + CADENZ_SOUND_COUNT)
        return false;
    const EmbeddedResource& voice = kEmbeddedVoices[number - CADENZ_ID_FIRST_SOUND];
    bytes.data = voice.begin;
    bytes.size = static_cast<std::size_t>(voice.end - voice.begin);
    return true;
}

std::basic_string<CadenzChar> LoadModuleString(uint32_t id)
{
    for (const StringEntry& entry : kStrings)
        if (entry.id == id)
            return entry.text;
    return {};
}
