// Whether the test runs under valgrind, whose emulated CPU differs from the
// real one in ways a few tests measure.
#pragma once

#if !defined(_WIN32) && __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
inline bool UnderValgrind()
{
    return RUNNING_ON_VALGRIND != 0;
}
#else
inline bool UnderValgrind()
{
    return false;
}
#endif
