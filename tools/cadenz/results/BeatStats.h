// Figures drawn from a beat list.
#pragma once

#include <cstddef>
#include <vector>

#include "tools/cadenz/run/StreamDriver.h"

// Beats whose nearest true beat (phase + k * period, k >= 0) lies within
// `tolerance` seconds.
std::size_t BeatsNearGrid(const std::vector<BeatMark>& beats, double phase, double period,
                          double tolerance);
