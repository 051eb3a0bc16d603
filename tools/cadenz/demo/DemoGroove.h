// A short song-like groove at a known tempo, made from the built-in sounds:
// kick, snare, claps, hats, a bass line and fills, with varied velocities
// and a little timing play. The same every time.
#pragma once

#include <cstdint>
#include <vector>

struct GroovePlan {
    double tempo = 112.0;  // BPM
    int bars = 16;         // of four beats
    int sampleRate = 44100;
    uint32_t seed = 2024;
};

struct Groove {
    std::vector<float> interleaved;  // stereo
    int channels = 2;
    int sampleRate = 44100;
    double firstBeat = 0.0;  // seconds
    double period = 0.0;     // seconds per beat
    int beats = 0;           // true beats: firstBeat + k * period, k < beats
};

Groove SynthesiseGroove(const GroovePlan& plan);
