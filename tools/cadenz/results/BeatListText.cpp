#include "tools/cadenz/results/BeatListText.h"

#include <cstdio>

std::string FormatBeatList(const std::vector<BeatMark>& beats)
{
    std::string text = "# time_s\ttempo_bpm\n";
    char line[64];
    for (const BeatMark& beat : beats) {
        std::snprintf(line, sizeof line, "%.6f\t%.2f\n", beat.time, beat.tempo);
        text += line;
    }
    return text;
}
