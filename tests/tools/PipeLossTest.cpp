// Pipes that would lose frames or audio: CAF on a pipe is refused with its
// reason, RF64 on a pipe keeps every frame at its place, and an input cut
// short of what its header promises is named, as sox warns "Premature EOF".
#include <filesystem>

#include "ToolFixture.h"

namespace {

using PipeLossTest = ToolTest;

ToolRun RunOnPipe(const std::vector<std::string>& args, const std::string& dir,
                  const std::string& bytes)
{
    ToolIo io;
    io.input = bytes;
    return RunTool(args, dir, ERunAs::Caller, io);
}

TEST_F(PipeLossTest, CafOnAPipeIsRefusedWithTheReason)
{
    WriteAudio(Path("x.caf"), SF_FORMAT_CAF | SF_FORMAT_PCM_16, 2, 44100,
               PulseTrain(120, 4.0, 44100, 2));
    const ToolRun run = RunOnPipe({"-", "-o", "y.wav"}, m_dir, FileBytes(Path("x.caf")));
    EXPECT_EQ(run.code, 2) << run.err;
    EXPECT_NE(run.err.find("standard input: a CAF stream cannot be read from a pipe"),
              std::string::npos)
        << run.err;
    EXPECT_FALSE(std::filesystem::exists(Path("y.wav")));
}

TEST_F(PipeLossTest, Rf64OnAPipeKeepsEveryFrameInPlace)
{
    // Longer than what the pipe source keeps for going back (a megabyte).
    const std::vector<float> music = PulseTrain(120, 20.0, 44100, 2);
    WriteAudio(Path("x.rf64"), SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 2, 44100, music);
    const ToolRun run =
        RunOnPipe({"-q", "--volume", "0", "-", "-o", "y.wav"}, m_dir, FileBytes(Path("x.rf64")));
    ASSERT_EQ(run.code, 0) << run.err;
    const AudioData in = ReadAudio(Path("x.rf64"));
    const AudioData out = ReadAudio(Path("y.wav"));
    EXPECT_EQ(out.info.frames, in.info.frames);
    EXPECT_TRUE(out.samples == in.samples) << "the audio moved or changed";
}

struct CutCase {
    const char* name;
    bool onPipe;
    bool cut;
};

const CutCase kCuts[] = {
    {"file cut short", false, true},
    {"pipe cut short", true, true},
    {"whole file", false, false},
    {"whole pipe", true, false},
};

TEST_F(PipeLossTest, AnInputCutShortOfItsHeaderIsNamed)
{
    WriteAudio(Path("whole.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100,
               PulseTrain(120, 8.0, 44100, 2));
    const std::string whole = FileBytes(Path("whole.wav"));
    // 44 header bytes and 100 000 frames of the 352 800 promised.
    const std::string cut = whole.substr(0, 44 + 400000);
    {
        std::FILE* file = std::fopen(Path("cut.wav").c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fwrite(cut.data(), 1, cut.size(), file);
        std::fclose(file);
    }
    for (const CutCase& c : kCuts) {
        SCOPED_TRACE(c.name);
        const std::string name = c.cut ? "cut.wav" : "whole.wav";
        const ToolRun run = c.onPipe
                                ? RunOnPipe({"-", "-o", "out.wav", "-f"}, m_dir, c.cut ? cut : whole)
                                : Run({name, "-o", "out.wav", "-f"});
        ASSERT_EQ(run.code, 0) << run.err;
        const bool named =
            run.err.find("premature end of the input: 100000 of the 352800 frames its header "
                         "promises") != std::string::npos;
        EXPECT_EQ(named, c.cut) << run.err;
        EXPECT_EQ(run.err.find("premature") != std::string::npos, c.cut) << run.err;
    }
    // The tool's own stream, sizes marked unknown, is whole.
    const ToolRun streamed = Run({"-q", "whole.wav", "-o", "-"});
    ASSERT_EQ(streamed.code, 0);
    const ToolRun again = RunOnPipe({"-", "-o", "again.wav"}, m_dir, streamed.out);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.err.find("premature"), std::string::npos) << again.err;
}

}  // namespace
