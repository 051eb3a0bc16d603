// Files embedded in the module at build time.
#pragma once

#include "resources/ResourceIds.h"

struct EmbeddedResource {
    const unsigned char* begin;
    const unsigned char* end;
};

// The built-in sounds in bank order: entry i is sound CADENZ_ID_FIRST_SOUND + i.
extern const EmbeddedResource kEmbeddedVoices[CADENZ_SOUND_COUNT];
