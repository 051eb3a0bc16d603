// What the audio thread and the worker tell each other. Plain data, copied
// through the host's worker queue; the objects they name change hands with them.
#pragma once

#include <cstdint>

namespace cadenz::lv2 {

enum class EWork : uint32_t {
    OpenEffect,   // to the worker: a stream at `quality`
    EffectReady,  // to run(): `object` is the new CCadenzProcessor (null if it failed)
    RestartEffect,  // to the worker: a fresh stream at `quality` after a transport jump
    RestartReady,   // to run(): `object` is that stream (null if it failed)
    LoadFile,     // to the worker: the path follows the message, terminated
    PathTooLong,  // to the worker: a path of `bytes` that the queue cannot carry
    FileReady,    // to run(): `object` is the new CLoadedClick, loaded or failed
                  // (null only when the worker ran out of memory)
    FreeEffect,   // to the worker: `object` is a CCadenzProcessor no longer used
    FreeFile,     // to the worker: `object` is a CLoadedClick no longer used
};

struct WorkMessage {
    EWork kind;
    double quality;
    void* object;
    uint64_t bytes = 0;
};

}  // namespace cadenz::lv2
