// Which vector width the analysis's wide loops run at: chosen once, when an
// object is set up, from what the CPU runs. Every path keeps each lane's
// operations and their order (no fused multiply-add, no reordering), so
// all give the same bits; the wider ones only do more lanes at a time.
// CADENZ_SIMD=generic (or avx2) caps the choice, to compare the paths; only
// the streaming form (the tool's schedules) asks, so the plug-in reads no
// variable: objects the plug-in runs too take WidestSimdPath at Init, and
// the tool's schedules move them onto ChosenSimdPath (UsePath).
// The 32-bit Windows build has the generic path only.
#pragma once

#include <vector>

enum class ESimdPath { Generic, Avx2, Avx512 };

// The widest path this CPU runs, capped by CADENZ_SIMD.
ESimdPath ChosenSimdPath();
// The widest path this CPU runs, whatever CADENZ_SIMD says.
ESimdPath WidestSimdPath();
// Whether this CPU runs `path`.
bool CpuRuns(ESimdPath path);
// Every path this CPU runs, the generic one first.
std::vector<ESimdPath> RunnableSimdPaths();
// "generic", "avx2", "avx512".
const char* SimdPathName(ESimdPath path);
