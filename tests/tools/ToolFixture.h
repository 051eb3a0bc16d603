// A scratch folder per test and the audio files the tests feed the tool.
#pragma once

#include <sndfile.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ToolRunner.h"

struct AudioData {
    SF_INFO info{};
    std::vector<float> samples;  // interleaved
};

// Reads as float; an empty result (and a test failure) when it cannot.
AudioData ReadAudio(const std::string& path);
void WriteAudio(const std::string& path, int format, int channels, int rate,
                const std::vector<float>& interleaved);
std::string FileBytes(const std::string& path);

// Beats of a drum-like burst on a quiet tone: beat k at firstBeat + k * 60 / bpm.
std::vector<float> PulseTrain(double bpm, double seconds, int rate, int channels,
                              double firstBeat = 0.5);

// A WAV header that promises a minute of 16-bit stereo at 44.1 kHz: fed
// with less through a pipe held open, the tool waits for the rest.
std::string MinuteHeader();
// 16-bit little-endian PCM of the samples.
std::string Pcm16(const std::vector<float>& samples);

struct BeatLine {
    double time;
    double tempo;
};
// Parses the tool's beat list; a test failure for a malformed line.
std::vector<BeatLine> ParseBeatList(const std::string& text);

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return m_dir + "/" + name; }
    // Runs the tool in the scratch folder.
    ToolRun Run(const std::vector<std::string>& args, ERunAs runAs = ERunAs::Caller) const
    {
        return RunTool(args, m_dir, runAs);
    }
    // A 16-bit stereo pulse train at 120 BPM, for tests that need any input.
    std::string MakeInput(const std::string& name, double seconds = 12.0, double bpm = 120.0);
    std::vector<std::string> Listing(const std::string& folder = "") const;

    std::string m_dir;
};
