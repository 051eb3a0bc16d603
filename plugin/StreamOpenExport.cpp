// The OpenStream export.
#include <new>

#include "cadenz/cadenz.h"
#include "plugin/OpenStream.h"

extern "C" {

// 0 for an opened stream. Out of memory, the record keeps no effect and the
// result is 1.
CADENZ_EXPORT int32_t CADENZ_CALL OpenStream(CadenzSettings* settings,
                                             const CadenzStreamInfo* format)
{
    try {
        return OpenStreamOn(*settings, *format);
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

}  // extern "C"
