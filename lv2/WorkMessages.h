// What the audio thread and the worker tell each other. Plain data, copied
// through the host's worker queue; the objects they name change hands with them.
#pragma once

#include <cstdint>

namespace cadenz::lv2 {

enum class EWork : uint32_t {
    OpenEffect,   // to the worker: a stream at `quality`
    EffectReady,  // to run(): `object` is the new CCadenzProcessor (null if it failed)
    LoadFile,     // to the worker: the path follows the message, terminated
    FileReady,    // to run(): `object` is the new CLoadedClick (null if it failed)
    FreeEffect,   // to the worker: `object` is a CCadenzProcessor no longer used
    FreeFile,     // to the worker: `object` is a CLoadedClick no longer used
};

struct WorkMessage {
    EWork kind;
    double quality;
    void* object;
};

}  // namespace cadenz::lv2
