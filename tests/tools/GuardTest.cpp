// The mix at the tool's defaults stays inside full scale: the guard scales
// the whole output just enough, --no-guard clips and counts, float output
// reports what lies beyond full scale.
#include <algorithm>
#include <filesystem>
#include <cmath>
#include <optional>
#include <regex>
#include <csignal>
#include <sched.h>

#include "ToolFixture.h"
#include "support/WaitUntil.h"

namespace {

using GuardTest = ToolTest;

// A pulse train brought to `peak`: 0.98 of full scale is as loud as mastered music.
std::vector<float> MusicPeakingAt(double peak = 0.98)
{
    std::vector<float> samples = PulseTrain(120.0, 10.0, 44100, 2);
    float highest = 0.0f;
    for (const float x : samples)
        highest = std::max(highest, std::fabs(x));
    for (float& x : samples)
        x = static_cast<float>(x * (peak / highest));
    return samples;
}

// The number a message shows after `label`, e.g. the dB of "guard: -1.8 dB".
std::optional<double> Figure(const std::string& text, const std::string& pattern)
{
    std::smatch match;
    if (!std::regex_search(text, match, std::regex(pattern)))
        return std::nullopt;
    return std::stod(match[1].str());
}

TEST_F(GuardTest, LoudMusicAtDefaultsIsScaledInsteadOfClipped)
{
    const std::vector<float> music = MusicPeakingAt();
    WriteAudio(Path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, music);
    // The same samples as float show the mix before any gain.
    WriteAudio(Path("loudf.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100,
               ReadAudio(Path("loud.wav")).samples);

    const ToolRun guarded = Run({"loud.wav"});
    ASSERT_EQ(guarded.code, 0) << guarded.err;
    EXPECT_EQ(guarded.err.find("clipped"), std::string::npos) << guarded.err;
    const auto gainDb = Figure(guarded.err, R"(guard: (-[0-9.]+) dB to avoid clipping)");
    ASSERT_TRUE(gainDb) << guarded.err;

    // The float mix of the same music: unscaled, its peak reported.
    const ToolRun mixed = Run({"loudf.wav"});
    ASSERT_EQ(mixed.code, 0) << mixed.err;
    const auto peakDb = Figure(mixed.err, R"(peak \+([0-9.]+) dBFS, [0-9]+ samples beyond full scale)");
    ASSERT_TRUE(peakDb) << mixed.err;
    EXPECT_NEAR(*gainDb, -*peakDb, 0.051);

    // Every sample is the float mix scaled by the guard's gain, to within
    // the 16-bit step: nothing is flattened at full scale.
    const AudioData out = ReadAudio(Path("loud.cadenz.wav"));
    const AudioData mix = ReadAudio(Path("loudf.cadenz.wav"));
    ASSERT_EQ(out.samples.size(), mix.samples.size());
    float mixPeak = 0.0f;
    for (const float x : mix.samples)
        mixPeak = std::max(mixPeak, std::fabs(x));
    ASSERT_GT(mixPeak, 1.0f);
    float worst = 0.0f;
    for (std::size_t i = 0; i < out.samples.size(); ++i)
        worst = std::max(worst, std::fabs(out.samples[i] - mix.samples[i] / mixPeak));
    EXPECT_LE(worst, 1.0f / 32768.0f);
}

// The first CPU this test may run on, for taskset.
std::string FirstAllowedCpu()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                return std::to_string(cpu);
    return "0";
}

// The guard reads a file's input again rather than keep it: the scaled
// output is the same as that of the same audio from a pipe, all kept, on
// the stage threads and on one core (the stages inline) alike.
TEST_F(GuardTest, AScaledOutputIsTheSameFromAFileAsFromAPipe)
{
    for (const int format : {SF_FORMAT_WAV | SF_FORMAT_PCM_16, SF_FORMAT_WAV | SF_FORMAT_PCM_24}) {
        SCOPED_TRACE(format);
        WriteAudio(Path("loud.wav"), format, 2, 44100, MusicPeakingAt());
        ToolIo io;
        io.input = FileBytes(Path("loud.wav"));
        const ToolRun piped = RunTool({"-f", "-o", "piped.wav", "-"}, m_dir, ERunAs::Caller, io);
        ASSERT_EQ(piped.code, 0) << piped.err;
        const ToolRun file = Run({"-f", "-o", "file.wav", "loud.wav"});
        ASSERT_EQ(file.code, 0) << file.err;
        ASSERT_TRUE(Figure(file.err, R"(guard: (-[0-9.]+) dB to avoid clipping)")) << file.err;
        EXPECT_TRUE(FileBytes(Path("file.wav")) == FileBytes(Path("piped.wav")));
        const ToolRun oneCore = RunProgram(
            {"taskset", "-c", FirstAllowedCpu(), ToolProgram(), "-f", "-o", "one.wav", "loud.wav"}, m_dir);
        ASSERT_EQ(oneCore.code, 0) << oneCore.err;
        EXPECT_TRUE(FileBytes(Path("one.wav")) == FileBytes(Path("piped.wav")));
    }
}

struct GuardCase {
    const char* name;
    std::vector<std::string> args;
    bool loud;
    bool guardShown;
    bool clippedShown;
};

TEST_F(GuardTest, WhatEachRunReports)
{
    WriteAudio(Path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, MusicPeakingAt());
    WriteAudio(Path("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, MusicPeakingAt(0.3));
    const GuardCase cases[] = {
        {"loud at defaults", {}, true, true, false},
        {"loud with --no-guard", {"--no-guard"}, true, false, true},
        {"quiet at defaults", {}, false, false, false},
        {"quiet with --no-guard", {"--no-guard"}, false, false, false},
    };
    for (const GuardCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"-f", c.loud ? "loud.wav" : "quiet.wav"});
        const ToolRun run = Run(args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_EQ(run.err.find("guard:") != std::string::npos, c.guardShown) << run.err;
        EXPECT_EQ(run.err.find("samples clipped") != std::string::npos, c.clippedShown) << run.err;
    }
}

// A file gets its output as it comes and is begun again, scaled, once the
// peak is known; a pipe gets it only at the end. Both carry the same
// samples, and the file keeps the input's text fields.
TEST_F(GuardTest, AFileBegunAgainHoldsWhatAPipeGets)
{
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* in = sf_open(Path("loud.wav").c_str(), SFM_WRITE, &info);
    ASSERT_NE(in, nullptr);
    sf_set_string(in, SF_STR_TITLE, "Loud one");
    const std::vector<float> music = MusicPeakingAt();
    sf_writef_float(in, music.data(), static_cast<sf_count_t>(music.size() / 2));
    sf_close(in);

    const ToolRun file = Run({"-t", "raw", "-o", "file.raw", "loud.wav"});
    ASSERT_EQ(file.code, 0) << file.err;
    ASSERT_NE(file.err.find("guard:"), std::string::npos) << file.err;
    const ToolRun pipe = RunTool({"-q", "-t", "raw", "-o", "-", "loud.wav"}, m_dir, ERunAs::Caller,
                                 ToolIo{std::nullopt, true});
    ASSERT_EQ(pipe.code, 0) << pipe.err;
    ASSERT_FALSE(pipe.out.empty());
    EXPECT_TRUE(FileBytes(Path("file.raw")) == pipe.out);

    ASSERT_EQ(Run({"-q", "-o", "again.wav", "loud.wav"}).code, 0);
    SF_INFO outInfo{};
    SNDFILE* out = sf_open(Path("again.wav").c_str(), SFM_READ, &outInfo);
    ASSERT_NE(out, nullptr);
    const char* title = sf_get_string(out, SF_STR_TITLE);
    EXPECT_STREQ(title != nullptr ? title : "", "Loud one");
    EXPECT_EQ(outInfo.frames, static_cast<sf_count_t>(music.size() / 2));
    sf_close(out);
}

// Where nothing would clip, the guard leaves every byte as it was.
TEST_F(GuardTest, OutputThatFitsIsUntouched)
{
    WriteAudio(Path("quiet.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, MusicPeakingAt(0.3));
    ASSERT_EQ(Run({"-q", "quiet.wav", "-o", "guarded.wav"}).code, 0);
    ASSERT_EQ(Run({"-q", "--no-guard", "quiet.wav", "-o", "plain.wav"}).code, 0);
    EXPECT_EQ(FileBytes(Path("guarded.wav")), FileBytes(Path("plain.wav")));
}

}  // namespace

namespace {

// The guard's held output goes to --temp, else $TMPDIR, else /tmp; the MIDI
// beat list goes through no folder at all.
TEST_F(GuardTest, TheHeldOutputGoesWhereTempOrTmpdirSays)
{
    WriteAudio(Path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, MusicPeakingAt());
    std::filesystem::create_directory(Path("scratch"));
    const std::string tool = ToolProgram();
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        int code;
        const char* message;  // on standard error; empty: none expected
    };
    const std::vector<Case> cases = {
        {"TMPDIR", {"env", "TMPDIR=" + Path("gone"), tool, "-q", "-o", "a.wav", "loud.wav"}, 2,
         "clipping guard in " },
        {"--temp wins", {"env", "TMPDIR=" + Path("gone"), tool, "-q", "--temp", "scratch", "-o",
                         "b.wav", "loud.wav"}, 0, ""},
        {"--temp not a folder", {tool, "-q", "--temp", "loud.wav", "-o", "c.wav", "loud.wav"}, 1,
         "--temp loud.wav: is not a folder"},
        {"MIDI needs no folder", {"env", "TMPDIR=" + Path("gone"), tool, "-q", "--no-audio",
                                  "--beats", "d.mid", "loud.wav"}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun run = RunProgram(c.argv, m_dir);
        EXPECT_EQ(run.code, c.code) << run.err;
        if (*c.message != 0) {
            EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        }
    }
    EXPECT_NE(RunProgram(cases[0].argv, m_dir).err.find(Path("gone")), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_empty(Path("scratch"))) << "nothing left in --temp";
    EXPECT_GT(FileBytes(Path("d.mid")).size(), 14u) << "a MIDI header and a track";
}

// While the input comes, the guard's mix is held in --temp, else in $TMPDIR.
TEST_F(GuardTest, TheHeldMixLiesInTheFolderChosenWhileTheInputComes)
{
    std::filesystem::create_directory(Path("scratch"));
    std::filesystem::create_directory(Path("env"));
    const std::string tool = ToolProgram();
    const std::string audio = MinuteHeader() + Pcm16(MusicPeakingAt());
    struct Case {
        const char* what;
        std::vector<std::string> argv;
        const char* folder;
        const char* other;
    };
    const Case cases[] = {
        {"--temp", {"env", "TMPDIR=" + Path("env"), tool, "-q", "--temp", "scratch", "-", "-o", "a.wav"},
         "scratch", "env"},
        {"TMPDIR", {"env", "TMPDIR=" + Path("env"), tool, "-q", "-", "-o", "b.wav"}, "env", "scratch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CToolProcess run(CToolProcess::Program{c.argv}, m_dir);
        ASSERT_TRUE(run.Feed(audio));
        // Held with samples in it: more than one block has been mixed.
        EXPECT_TRUE(cadenz::test::WaitUntil([&] { return run.HoldsFileIn(Path(c.folder), 1); }))
            << cadenz::test::NeverHappened(std::string("the held mix in ") + c.folder);
        EXPECT_FALSE(run.HoldsFileIn(Path(c.other), 0));
        run.Signal(SIGTERM);
        EXPECT_EQ(run.WaitWithInputOpen().signal, SIGTERM);
        EXPECT_TRUE(std::filesystem::is_empty(Path(c.folder)));
    }
}

}  // namespace
