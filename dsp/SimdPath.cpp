/*
 * Tests the CPU for each vector path and picks one, trying the widest first and falling back to
 * generic. The comparison with the cap relies on ESimdPath listing its paths from narrow to wide.
 */
#include "dsp/SimdPath.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__) && !defined(_WIN32)
#define CADENZ_WIDE_PATHS 1
#endif

bool CpuRuns(ESimdPath path)
{
    switch (path) {
    case ESimdPath::Generic:
        return true;
#ifdef CADENZ_WIDE_PATHS
    case ESimdPath::Avx2:
        return __builtin_cpu_supports("avx2");
    case ESimdPath::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl");
#endif
    // Without the macro the wide paths land here, so the choosers fall through to generic.
    default:
        return false;
    }
}

const char* SimdPathName(ESimdPath path)
{
    switch (path) {
    case ESimdPath::Avx2: return "avx2";
    case ESimdPath::Avx512: return "avx512";
    default: return "generic";
    }
}

ESimdPath ChosenSimdPath()
{
    // An unknown name leaves the cap at the widest, and a known one forces nothing: avx512 on a
    // CPU with only AVX2 gives Avx2.
    ESimdPath cap = ESimdPath::Avx512;
    if (const char* named = std::getenv("CADENZ_SIMD")) {
        for (ESimdPath p : {ESimdPath::Generic, ESimdPath::Avx2, ESimdPath::Avx512})
            if (std::strcmp(named, SimdPathName(p)) == 0)
                cap = p;
    }
    for (ESimdPath p : {ESimdPath::Avx512, ESimdPath::Avx2})
        if (p <= cap && CpuRuns(p))
            return p;
    return ESimdPath::Generic;
}

ESimdPath WidestSimdPath()
{
    for (ESimdPath p : {ESimdPath::Avx512, ESimdPath::Avx2})
        if (CpuRuns(p))
            return p;
    return ESimdPath::Generic;
}

std::vector<ESimdPath> RunnableSimdPaths()
{
    std::vector<ESimdPath> paths;
    for (ESimdPath p : {ESimdPath::Generic, ESimdPath::Avx2, ESimdPath::Avx512})
        if (CpuRuns(p))
            paths.push_back(p);
    return paths;
}
