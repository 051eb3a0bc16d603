// Outputs whose container cannot hold the input's sample type get the
// nearest one it holds, as sox chooses; -b and -e choose; fewer bits than
// the input's get triangular dither from a fixed seed.
#include <cmath>
#include <filesystem>
#include <fstream>

#include "ToolFixture.h"

namespace {

// Runs the tool on generated audio and reads its output back to check the sample type, the frame
// count and the noise that a cut in bit depth leaves. A table of conversions drives the first
// test; the others cover refused requests, dither, standard input and output, and the text -V
// prints. Each test writes its inputs into the fixture's folder, runs the tool there and judges it
// by exit code, standard error and the files left behind. Several runs share an output name, so a
// leftover has to be removed or overwritten before the next run.
struct ConversionCase {
    const char* name;
    int inputFormat;
    const char* inputName;
    std::vector<std::string> options;  // between the input and -o
    const char* outputName;
    int expected;  // the output's format
};

// Which codecs libsndfile writes depends on how it was built, so it is asked at run time. Two
// channels at 44100 Hz are filled in because the check judges the whole description, and they
// match what the conversion test writes.
bool Writable(int format)
{
    SF_INFO info{};
    info.format = format;
    info.channels = 2;
    info.samplerate = 44100;
    return sf_format_check(&info) != 0;
}

// `expected` is container and subtype only, as the test masks off the rest. Without options FLAC,
// which has no float type, gets 24 bits from float and double. With -b alone the input's encoding
// stays where the container has it, so 32 bits from float remain float in AIFF; 8 bits in WAV turn
// unsigned because that is the only 8-bit integer form WAV has.
const ConversionCase kConversions[] = {
    {"16-bit WAV to Ogg", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", {}, "out.ogg",
     SF_FORMAT_OGG | SF_FORMAT_VORBIS},
    {"Ogg to WAV", SF_FORMAT_OGG | SF_FORMAT_VORBIS, "x.ogg", {}, "y.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"MP3 to FLAC", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III, "x.mp3", {}, "y.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
    {"ALAC in CAF to WAV", SF_FORMAT_CAF | SF_FORMAT_ALAC_16, "alac.caf", {}, "y.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"float WAV to FLAC", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "f32.wav", {}, "y.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"double WAV to FLAC", SF_FORMAT_WAV | SF_FORMAT_DOUBLE, "f64.wav", {}, "y.flac",
     SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"-b 16 from float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "f32.wav", {"-b", "16"}, "y.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_16},
    {"-b 8 in WAV is unsigned", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", {"-b", "8"}, "y.wav",
     SF_FORMAT_WAV | SF_FORMAT_PCM_U8},
    {"-e floating-point", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", {"-e", "floating-point"},
     "y.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
    {"-e floating-point -b 64", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav",
     {"--encoding=floating-point", "--bits=64"}, "y.wav", SF_FORMAT_WAV | SF_FORMAT_DOUBLE},
    {"-b 32 keeps float", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "f32.wav", {"-b", "32"}, "y.aiff",
     SF_FORMAT_AIFF | SF_FORMAT_FLOAT},
    {"-e signed-integer -b 24 to FLAC", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav",
     {"-e", "signed-integer", "-b", "24"}, "y.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    {"-e mu-law", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "in.wav", {"-e", "u-law"}, "y.wav",
     SF_FORMAT_WAV | SF_FORMAT_ULAW},
};

using SampleTypeTest = ToolTest;

TEST_F(SampleTypeTest, OutputTakesTheNearestSampleTypeItsContainerHolds)
{
    for (const ConversionCase& c : kConversions) {
        SCOPED_TRACE(c.name);
        // Both ends are checked: the test has to write the input format and the tool has to write
        // the expected one.
        if (!Writable(c.inputFormat) || !Writable(c.expected)) {
            std::cout << "skipped (this libsndfile does not write it): " << c.name << "\n";
            continue;
        }
        const std::string input = Path(c.inputName);
        WriteAudio(input, c.inputFormat, 2, 44100, PulseTrain(120, 6.0, 44100, 2));
        std::vector<std::string> args = {input};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.insert(args.end(), {"-o", c.outputName});
        const ToolRun run = Run(args);
        // An assertion, since without an output there is nothing for ReadAudio below; it ends the
        // whole table, not just this row.
        ASSERT_EQ(run.code, 0) << run.err;
        // Falling back to the nearest type is no error when nothing was asked for, so the
        // refusal's wording must not show up.
        EXPECT_EQ(run.err.find("cannot hold"), std::string::npos) << run.err;
        const AudioData in = ReadAudio(input);
        const AudioData out = ReadAudio(Path(c.outputName));
        // The masks drop the byte-order bits, which are no part of the choice under test.
        EXPECT_EQ(out.info.format & (SF_FORMAT_TYPEMASK | SF_FORMAT_SUBMASK), c.expected);
        EXPECT_EQ(out.info.channels, 2);
        // Lossy codecs may pad the ends; every frame of the others is there.
        if ((c.expected & SF_FORMAT_SUBMASK) != SF_FORMAT_VORBIS) {
            // The count is taken from the input file as read back, not from the pulse train, so
            // padding an MP3 encoder adds is on both sides of the comparison.
            EXPECT_EQ(out.info.frames, in.info.frames);
        }
        // Most rows write y.wav. Left in place, it could be taken for the output of a later row
        // that wrote nothing.
        std::filesystem::remove(Path(c.outputName));
    }
}

TEST_F(SampleTypeTest, ARequestTheContainerCannotHoldIsRefusedBeforeAnyWork)
{
    const std::string input = MakeInput("in.wav", 4.0);
    // An explicit request is not rounded to the nearest type: FLAC has no float, so the run ends
    // with code 1 and lists what the container does hold.
    const ToolRun flt = Run({input, "-e", "floating-point", "-o", "y.flac"});
    EXPECT_EQ(flt.code, 1) << flt.err;
    EXPECT_NE(flt.err.find("y.flac: -e floating-point: a .flac file holds 8-bit signed-integer, "
                           "16-bit signed-integer, 24-bit signed-integer"),
              std::string::npos)
        << flt.err;
    // 12 is a well-formed number, so this refusal too comes from what the container holds and not
    // from parsing.
    const ToolRun bits = Run({input, "-b", "12", "-o", "y.wav"});
    EXPECT_EQ(bits.code, 1) << bits.err;
    EXPECT_NE(bits.err.find("-b 12: a .wav file holds"), std::string::npos) << bits.err;
    // Words that are no encoding or no number give the same exit code as a type the container
    // lacks.
    EXPECT_EQ(Run({input, "-e", "pcm", "-o", "y.wav"}).code, 1);
    EXPECT_EQ(Run({input, "-b", "sixteen", "-o", "y.wav"}).code, 1);
    // Checked after all four runs, three of which named y.wav, so none of them may have created
    // its output before refusing.
    EXPECT_FALSE(std::filesystem::exists(Path("y.flac")));
    EXPECT_FALSE(std::filesystem::exists(Path("y.wav")));
}

TEST_F(SampleTypeTest, FewerBitsGetTriangularDitherThatRepeatsRunToRun)
{
    // A 24-bit input with detail below the 16th bit: the click-free stretch
    // before the first beat shows what the conversion did to it.
    std::vector<float> quiet = PulseTrain(120, 6.0, 44100, 1, 2.0);
    // Quiet enough that the mix never needs the guard's gain.
    for (std::size_t i = 0; i < quiet.size(); ++i)
        quiet[i] = 0.25f * quiet[i] + 0.25f / 32768.0f * static_cast<float>(std::sin(0.01 * static_cast<double>(i)));
    // The added sine peaks at a quarter of a 16-bit step, which is 64 steps at 24 bits. The input
    // file therefore keeps it, while plain rounding to 16 bits would turn it into zeros wherever
    // the pulses are silent.
    WriteAudio(Path("in24.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, 44100, quiet);
    ASSERT_EQ(Run({"-q", "in24.wav", "-b", "16", "-o", "a.wav"}).code, 0);
    ASSERT_EQ(Run({"-q", "in24.wav", "-b", "16", "-o", "b.wav"}).code, 0);
    EXPECT_TRUE(FileBytes(Path("a.wav")) == FileBytes(Path("b.wav"))) << "the dither is not seeded";

    const AudioData in = ReadAudio(Path("in24.wav"));
    const AudioData out = ReadAudio(Path("a.wav"));
    ASSERT_EQ(out.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // One index walks both sample lists below, so they must be equally long.
    ASSERT_EQ(out.samples.size(), in.samples.size());
    // Before the first click (2 s): the input plus noise within one step
    // either side and the rounding, and noise there is (plain rounding
    // would stay within half a step), without a bias.
    const double step = 1.0 / 32768.0;
    double power = 0.0;
    double sum = 0.0;
    long beyondHalf = 0;
    // One second of the mono input, well clear of the click at 2 s.
    const std::size_t stretch = 44100;
    for (std::size_t i = 0; i < stretch; ++i) {
        const double error = static_cast<double>(out.samples[i]) - in.samples[i];
        ASSERT_LE(std::fabs(error), 1.5 * step) << "sample " << i;
        power += error * error;
        sum += error;
        // The small margin keeps an error of exactly half a step, nudged by floating-point
        // arithmetic, from counting as dither.
        beyondHalf += std::fabs(error) > 0.5 * step + 1e-9;
    }
    EXPECT_GT(beyondHalf, 100) << "no dither";
    // Triangular noise over one step has a power of step^2 / 6, rounding adds step^2 / 12.
    const double rms = std::sqrt(power / stretch) / step;
    // In steps, sqrt(1/6 + 1/12) = 0.5. Plain rounding would leave only the lost sine, about 0.25
    // / sqrt(2) = 0.18, and fail here.
    EXPECT_NEAR(rms, 0.5, 0.05);
    // The mean error catches a conversion that cuts off instead of rounding, which would sit near
    // half a step to one side.
    EXPECT_NEAR(sum / stretch / step, 0.0, 0.05);

    // The same bit depth: no dither, the samples as they were.
    ASSERT_EQ(Run({"-q", "--volume", "0", "in24.wav", "-o", "same.flac"}).code, 0);
    // Volume 0 keeps clicks out of the mix, so the 24-bit samples can be compared for exact
    // equality.
    EXPECT_TRUE(ReadAudio(Path("same.flac")).samples == in.samples);
}

TEST_F(SampleTypeTest, StandardOutputTakesTheNearestTypeToo)
{
    WriteAudio(Path("x.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100,
               PulseTrain(120, 4.0, 44100, 2));
    ToolIo io;
    io.input = FileBytes(Path("x.ogg"));
    // Neither side has a file name, so no extension can tell the container; Ogg on standard input
    // comes out as 16-bit WAV.
    const ToolRun wav = RunTool({"-q", "-", "-o", "-"}, m_dir, ERunAs::Caller, io);
    ASSERT_EQ(wav.code, 0) << wav.err;
    // ReadAudio takes a path, so the bytes go to a file first. The temporary stream is closed at
    // the end of this statement, before the file is read.
    std::ofstream(Path("y.wav"), std::ios::binary) << wav.out;
    EXPECT_EQ(ReadAudio(Path("y.wav")).info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);

    WriteAudio(Path("f.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
               PulseTrain(120, 4.0, 44100, 1));
    io.input = FileBytes(Path("f.wav"));
    // Here -t names the container in place of an extension, and float falls to 24 bits just as it
    // does for a named .flac file.
    const ToolRun flac = RunTool({"-q", "-", "-t", "flac", "-o", "-"}, m_dir, ERunAs::Caller, io);
    ASSERT_EQ(flac.code, 0) << flac.err;
    std::ofstream(Path("y.flac"), std::ios::binary) << flac.out;
    EXPECT_EQ(ReadAudio(Path("y.flac")).info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

TEST_F(SampleTypeTest, VerboseTellsTheChosenSampleTypeAndTheGuard)
{
    WriteAudio(Path("f32.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
               PulseTrain(120, 3.0, 44100, 1));
    MakeInput("in.wav", 3.0);
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"-V", "f32.wav", "-o", "y.flac"},
         "output 24-bit signed-integer, the nearest a .flac file holds to 32-bit floating-point"},
        {{"-V", "in.wav", "-o", "same.wav"}, "output 16-bit signed-integer, as the input"},
        {{"-V", "in.wav", "-b", "8", "-o", "y8.wav"},
         "output 8-bit unsigned-integer, as -b/-e asked; dither to 8 bits"},
    };
    for (const auto& c : cases) {
        const ToolRun run = Run(c.args);
        ASSERT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("; guard: "), std::string::npos) << run.err;
        // Without -V the summary keeps to what it always said.
        std::vector<std::string> plain(c.args.begin() + 1, c.args.end());
        // The leading -V was dropped by starting at begin() + 1, so each row must keep it first.
        // -f takes its place because the first run has left its output there.
        plain.insert(plain.begin(), "-f");
        const ToolRun quiet = Run(plain);
        EXPECT_EQ(quiet.err.find("output "), std::string::npos) << quiet.err;
    }
}

}  // namespace
