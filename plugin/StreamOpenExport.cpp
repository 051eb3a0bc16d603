// The OpenStream export.
#include "cadenz/cadenz.h"
#include "plugin/OpenStream.h"

extern "C" {

// 0 for an opened stream. Out of memory, or at a sample rate whose analysis
// would take too much of it, the record keeps no effect and the result is 1;
// any other exception ends the same way, since none may reach the host.
CADENZ_EXPORT int32_t CADENZ_CALL OpenStream(CadenzSettings* settings,
                                             const CadenzStreamInfo* format)
{
    try {
        return OpenStreamOn(*settings, *format);
    } catch (...) {
        return 1;
    }
}

}  // extern "C"
