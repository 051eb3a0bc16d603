// The band-pass sweep of the click: the filter's bandwidth and centre at
// each step of its walk from beat to beat.
#pragma once

#include <cstdint>

// Bandwidth and centre of the modulation filter at step o (0..6).
inline void ModulationRow(int32_t o, int32_t& bandwidth, int32_t& centre)
{
    const double t = (static_cast<double>((1 << o) - 1) / 6.0) + 1;
    bandwidth = static_cast<int32_t>(t * 120);
    centre = static_cast<int32_t>(t * 250);
}

// The step after `step` on the walk, turning at its ends (0 and 6): what
// each beat does before it sounds.
inline void NextModulationStep(int32_t& step, int32_t& direction)
{
    step += direction;
    if (step > 5 || step == 0)
        direction = -direction;
}
