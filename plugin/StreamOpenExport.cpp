// The OpenStream export.
#include "cadenz/cadenz.h"
#include "plugin/GuardedExport.h"
#include "plugin/OpenStream.h"

extern "C" {

// 0 for an opened stream. Otherwise (out of memory, a sample rate whose
// analysis would take too much of it, or any other exception) the record
// keeps no effect and the result is 1.
CADENZ_EXPORT int32_t CADENZ_CALL OpenStream(CadenzSettings* settings,
                                             const CadenzStreamInfo* format)
{
    return GuardedExport(static_cast<int32_t>(EStreamOpen::NoEffect), [&] {
        return static_cast<int32_t>(OpenStreamOn(*settings, *format));
    });
}

}  // extern "C"
