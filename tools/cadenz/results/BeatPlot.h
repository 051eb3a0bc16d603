// The picture of a run: the waveform overview with every beat marked and
// the running tempo beneath it, as PNG, SVG or PDF.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/cadenz/output/OutputFile.h"
#include "tools/cadenz/run/StreamDriver.h"
#include "tools/cadenz/results/WaveOverview.h"

struct PlotLayout {
    int width = 1600;
    int height = 420;
    // The stretch of the file drawn, in seconds; an end of 0 is the file's end.
    double start = 0.0;
    double end = 0.0;
};

// Colour of the beat marks, for those who read the picture back.
struct PlotColour {
    double red, green, blue;
};
inline constexpr PlotColour kBeatMarkColour{0.90, 0.22, 0.10};

enum class EPlotFormat { Png, Svg, Pdf };
// The format that the file's extension names, in any case; none for others.
std::optional<EPlotFormat> PlotFormatFor(const std::string& path);

void DrawBeatPlot(const CWaveOverview& wave, const std::vector<BeatMark>& beats,
                  const std::string& title, EPlotFormat format, COutputFile& output,
                  const PlotLayout& layout = PlotLayout());
