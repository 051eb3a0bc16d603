/*
 * Builds the whole list in one string; the '#' that opens the header is what lets FromLines in
 * BeatListReader.cpp skip that line.
 */
#include "tools/cadenz/results/BeatListText.h"

#include <cstdio>

std::string FormatBeatList(const std::vector<BeatMark>& beats, ETimeFormat timeFormat, int sampleRate)
{
    std::string text = std::string("# ") + TimeColumn(timeFormat) + "\ttempo_bpm\n";
    char tempo[32];
    for (const BeatMark& beat : beats) {
        std::snprintf(tempo, sizeof tempo, "\t%.2f\n", beat.tempo);
        text += FormatTime(beat.time, timeFormat, sampleRate) + tempo;
    }
    return text;
}
