// `cadenz --offline` as a user runs it: the beats from the first pulse, the
// clicks in the audio, a pipe the same as a file, silence said plainly.
#include <cmath>
#include <filesystem>

#include "ToolFixture.h"

namespace {

// Runs go through the fixture's Run or RunTool with its folder as the place for files, and the
// tests judge the exit code, the files left there and the messages.
class OfflineModeTest : public ToolTest {};

TEST_F(OfflineModeTest, BeatsStartOnTheFirstPulseAndTheAudioClicksOnThem)
{
    // The last argument sets the first pulse at 0.5 s; at 120 a minute the pulses then come at
    // 0.5, 1.0 and so on up to 11.5, 23 in all.
    const std::string input = Path("pulses.wav");
    WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, PulseTrain(120.0, 12.0, 44100, 2, 0.5));
    const ToolRun run = Run({"--offline", "--beats", "pulses.beats.txt", "-o", "out.wav", "pulses.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    // The fixture's quiet tone starts with the file: an onset of its own at 0.
    std::vector<BeatLine> beats;
    // The cut at 0.25 s lies halfway between the onset at 0 and the first pulse, so it drops the
    // one and keeps the other.
    for (const BeatLine& beat : ParseBeatList(FileBytes(Path("pulses.beats.txt"))))
        if (beat.time > 0.25)
            beats.push_back(beat);
    // One beat of the 23 may be missing. Stopping here also keeps front() off an empty list.
    ASSERT_GE(beats.size(), 22u);
    EXPECT_NEAR(beats.front().time, 0.5, 0.02);
    for (std::size_t k = 0; k < beats.size(); ++k)
        EXPECT_NEAR(beats[k].time, 0.5 + 0.5 * static_cast<double>(k), 0.02) << "beat " << k;

    const AudioData in = ReadAudio(input), out = ReadAudio(Path("out.wav"));
    ASSERT_EQ(in.samples.size(), out.samples.size());
    // The first click sounds within a few milliseconds of the first beat.
    const auto first = static_cast<std::size_t>(std::lround(beats.front().time * 44100.0)) * 2;
    double change = 0.0;
    // Samples are interleaved, so 2 * 441 of them are 10 ms of stereo. A beat at 0.5 s makes the
    // first index 44100.
    for (std::size_t i = first; i < first + 2 * 441; ++i)
        change += std::fabs(out.samples[i] - in.samples[i]);
    EXPECT_GT(change, 0.1);
}

TEST_F(OfflineModeTest, PipeGivesTheFileResultBitForBit)
{
    const std::string input = MakeInput("in.wav");
    ASSERT_EQ(Run({"--offline", "-o", "file.wav", "in.wav"}).code, 0);
    ToolIo io;
    io.input = FileBytes(input);
    const ToolRun piped = RunTool({"--offline", "-o", "pipe.wav", "-"}, m_dir, ERunAs::Caller, io);
    ASSERT_EQ(piped.code, 0) << piped.err;
    const AudioData a = ReadAudio(Path("file.wav")), b = ReadAudio(Path("pipe.wav"));
    // Two empty results would compare equal and prove nothing.
    ASSERT_FALSE(a.samples.empty());
    EXPECT_EQ(a.samples, b.samples);
}

TEST_F(OfflineModeTest, BatchesGiveTheSameBeatsForEveryJobCount)
{
    // Three different inputs give the jobs different work, so a result filed under another input's
    // name can show up.
    MakeInput("a.wav", 12.0, 120.0);
    MakeInput("b.wav", 12.0, 97.0);
    MakeInput("c.wav", 12.0, 143.0);
    for (const char* jobs : {"1", "3"}) {
        const std::string folder = std::string("j") + jobs + "/";
        std::filesystem::create_directory(Path(folder));
        const ToolRun run = Run({"--offline", "--no-audio", "-j", jobs, "--beats", folder, "a.wav",
                                 "b.wav", "c.wav"});
        ASSERT_EQ(run.code, 0) << run.err;
    }
    for (const char* name : {"a", "b", "c"}) {
        // The run with one job is the reference for the run with three.
        const std::string one = FileBytes(Path(std::string("j1/") + name + ".beats.txt"));
        EXPECT_FALSE(one.empty());
        EXPECT_EQ(one, FileBytes(Path(std::string("j3/") + name + ".beats.txt"))) << name;
    }
}

TEST_F(OfflineModeTest, SilenceSaysSo)
{
    WriteAudio(Path("silence.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100,
               std::vector<float>(44100 * 5, 0.0f));
    const ToolRun run = Run({"--offline", "--no-audio", "silence.wav"});
    EXPECT_EQ(run.code, 0) << run.err;
    // The two streams are joined because the message may come on either.
    const std::string said = run.out + run.err;
    EXPECT_NE(said.find("0 beats"), std::string::npos) << said;
    EXPECT_NE(said.find("silent"), std::string::npos) << said;
}

}  // namespace
