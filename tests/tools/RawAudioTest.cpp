// Headerless audio in and out, as sox describes it: -r, -c, -b and -e say
// what a .raw input holds, and the result is the WAV path's, bit for bit.
#include <sndfile.h>

#include <cstring>
#include <string>
#include <vector>

#include "ToolFixture.h"

namespace {

using RawAudioTest = ToolTest;

struct RawCase {
    int format;  // the WAV the raw samples come from
    std::vector<std::string> described;
};

std::vector<std::string> Joined(std::vector<std::string> a, const std::vector<std::string>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(RawAudioTest, RawInputAndOutputHoldWhatTheWavPathHolds)
{
    const RawCase cases[] = {
        {SF_FORMAT_PCM_16, {"-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer"}},
        {SF_FORMAT_PCM_24, {"-r", "44100", "-c", "2", "-b", "24", "-e", "signed-integer"}},
        {SF_FORMAT_FLOAT, {"-r", "44100", "-c", "2", "-b", "32", "-e", "floating-point"}},
        {SF_FORMAT_PCM_U8, {"-r", "44100", "-c", "2", "-b", "8", "-e", "unsigned-integer"}},
    };
    for (const RawCase& c : cases) {
        SCOPED_TRACE(c.described[5] + " " + c.described[7]);
        WriteAudio(Path("song.wav"), SF_FORMAT_WAV | c.format, 2, 44100,
                   PulseTrain(120.0, 10.0, 44100, 2));
        // sox writes the raw samples, and reads the tool's raw output back.
        const ToolRun toRaw = RunProgram({"sox", "song.wav", "-t", "raw", "song.raw"}, m_dir);
        ASSERT_EQ(toRaw.code, 0) << toRaw.err;
        // The WAV path reads what the raw file holds: sox rounds float
        // samples to its 32-bit integers on the way.
        const ToolRun rewrapped = RunProgram(
            Joined(Joined({"sox", "-t", "raw"}, c.described), {"song.raw", "-t", "wav", "in.wav"}),
            m_dir);
        ASSERT_EQ(rewrapped.code, 0) << rewrapped.err;
        const ToolRun wav = Run({"-q", "-f", "in.wav", "-o", "out.wav", "--beats", "wav.txt"});
        ASSERT_EQ(wav.code, 0) << wav.err;
        const ToolRun raw = Run(Joined({"-q", "-f", "song.raw", "--beats", "raw.txt"}, c.described));
        ASSERT_EQ(raw.code, 0) << raw.err;
        EXPECT_EQ(FileBytes(Path("raw.txt")), FileBytes(Path("wav.txt")));
        ASSERT_FALSE(FileBytes(Path("wav.txt")).empty());

        // sox holds samples as 32-bit integers and would clip the float
        // mix beyond full scale: float raw is read as it lies.
        const AudioData fromWav = ReadAudio(Path("out.wav"));
        AudioData fromRaw;
        if (c.format == SF_FORMAT_FLOAT) {
            const std::string bytes = FileBytes(Path("song.cadenz.raw"));
            fromRaw.samples.resize(bytes.size() / sizeof(float));
            std::memcpy(fromRaw.samples.data(), bytes.data(), fromRaw.samples.size() * sizeof(float));
        } else {
            const ToolRun back = RunProgram(
                Joined(Joined({"sox", "-t", "raw"}, c.described), {"song.cadenz.raw", "back.wav"}),
                m_dir);
            ASSERT_EQ(back.code, 0) << back.err;
            fromRaw = ReadAudio(Path("back.wav"));
        }
        EXPECT_TRUE(fromRaw.samples == fromWav.samples);
        EXPECT_EQ(fromRaw.samples.size(), std::size_t{441000 * 2});

        // The WAV path's output as raw (-t raw) is those same bytes.
        const ToolRun asRaw = Run({"-q", "-f", "in.wav", "-t", "raw", "-o", "wav.raw"});
        ASSERT_EQ(asRaw.code, 0) << asRaw.err;
        EXPECT_TRUE(FileBytes(Path("wav.raw")) == FileBytes(Path("song.cadenz.raw")));
    }
}

TEST_F(RawAudioTest, RawFromAPipeIsTheRawFile)
{
    WriteAudio(Path("song.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
               PulseTrain(120.0, 10.0, 44100, 2));
    ASSERT_EQ(RunProgram({"sox", "song.wav", "-t", "raw", "song.raw"}, m_dir).code, 0);
    const std::vector<std::string> described = {"-r", "44100", "-c", "2", "-b", "16", "-e",
                                                "signed-integer"};
    const ToolRun file = Run(Joined({"-q", "song.raw", "-o", "file.raw", "--beats", "file.txt"},
                                    described));
    ASSERT_EQ(file.code, 0) << file.err;
    const ToolRun pipe = RunProgram(
        Joined({"bash", "-c",
                "set -o pipefail; cat song.raw | \"$0\" -q \"$@\" - -t raw -o - --beats pipe.txt "
                "> pipe.raw",
                ToolProgram()},
               described),
        m_dir);
    ASSERT_EQ(pipe.code, 0) << pipe.err;
    EXPECT_TRUE(FileBytes(Path("pipe.raw")) == FileBytes(Path("file.raw")));
    EXPECT_EQ(FileBytes(Path("pipe.txt")), FileBytes(Path("file.txt")));
    EXPECT_EQ(FileBytes(Path("file.raw")).size(), std::size_t{441000 * 2 * 2});
}

struct RefusalCase {
    std::vector<std::string> args;
    const char* named;  // what the message names
};

TEST_F(RawAudioTest, AnIncompleteDescriptionIsRefusedBeforeAnyOutput)
{
    WriteAudio(Path("song.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
               PulseTrain(120.0, 4.0, 44100, 2));
    ASSERT_EQ(RunProgram({"sox", "song.wav", "-t", "raw", "song.raw"}, m_dir).code, 0);
    const RefusalCase cases[] = {
        {{"song.raw"}, "give its -r RATE, -c CHANNELS, -b BITS and -e ENCODING"},
        {{"-r", "44100", "-c", "2", "song.raw"}, "give its -b BITS and -e ENCODING"},
        {{"-c", "2", "-b", "16", "-e", "signed-integer", "song.raw"}, "give its -r RATE"},
        {{"-r", "44100", "-c", "2", "-b", "16", "-e", "signed-integer", "song.wav"},
         "song.wav: -r and -c describe headerless audio"},
        {{"-r", "0", "-c", "2", "-b", "16", "-e", "signed-integer", "song.raw"},
         "-r 0: expected a whole number"},
        {{"-r", "44100", "-c", "2", "-b", "12", "-e", "signed-integer", "song.raw"}, "-b 12"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.named);
        const ToolRun run = Run(c.args);
        EXPECT_NE(run.code, 0);
        EXPECT_NE(run.err.find(c.named), std::string::npos) << run.err;
        EXPECT_EQ(Listing(), (std::vector<std::string>{"song.raw", "song.wav"}));
    }
}

}  // namespace
