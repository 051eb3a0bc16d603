// The picture of a run: the waveform overview with every beat marked and
// the running tempo beneath it, as PNG.
#pragma once

#include <string>
#include <vector>

#include "tools/cadenz/AtomicOutput.h"
#include "tools/cadenz/StreamDriver.h"
#include "tools/cadenz/WaveOverview.h"

struct PlotLayout {
    int width = 1600;
    int height = 420;
};

// Colour of the beat marks, for those who read the picture back.
struct PlotColour {
    double red, green, blue;
};
inline constexpr PlotColour kBeatMarkColour{0.90, 0.22, 0.10};

void DrawBeatPlot(const CWaveOverview& wave, const std::vector<BeatMark>& beats,
                  const std::string& title, CAtomicOutput& output,
                  const PlotLayout& layout = PlotLayout());
