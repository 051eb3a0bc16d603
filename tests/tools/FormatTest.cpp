// Outputs keep the input's format and sample type; integer types clip
// safely and report it, float types keep everything.
#include <algorithm>
#include <cmath>
#include <filesystem>

#include "ToolFixture.h"

namespace {

// Writes synthetic pulse trains with known format, rate and channels, runs the tool on them and
// decodes the results to compare them sample by sample. A table covers the containers and sample
// types, where only the clicks may differ from the input. The other tests push levels past full
// scale, once for 16-bit and once for float output, and ask for containers that differ from the
// input's. A volume of 0 serves as the neutral run, whose output must equal its input.
struct FormatCase {
    const char* name;
    int format;
    const char* ext;
    int channels;
    int rate;
};

const FormatCase kFormats[] = {
    {"WAV 16-bit stereo", SF_FORMAT_WAV | SF_FORMAT_PCM_16, "wav", 2, 44100},
    {"WAV float mono", SF_FORMAT_WAV | SF_FORMAT_FLOAT, "wav", 1, 48000},
    {"FLAC 16-bit stereo", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, "flac", 2, 44100},
    {"FLAC 24-bit mono", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, "flac", 1, 22050},
    {"AIFF 16-bit stereo", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, "aiff", 2, 32000},
};

using FormatTest = ToolTest;

TEST_F(FormatTest, OutputKeepsTheInputsFormatAndCarriesTheClicks)
{
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.name);
        // Rate and channels in the name, with the extension, keep the rows apart in one folder:
        // in-44100-2.wav and in-44100-2.flac share a stem but not a file, and their outputs differ
        // likewise.
        const std::string stem = std::string("in-") + std::to_string(c.rate) + "-" +
                                 std::to_string(c.channels);
        const std::string input = Path(stem + "." + c.ext);
        WriteAudio(input, c.format, c.channels, c.rate, PulseTrain(120, 8.0, c.rate, c.channels));
        const std::string before = FileBytes(input);

        const ToolRun run = Run({"-q", input});
        ASSERT_EQ(run.code, 0) << run.err;
        const std::string output = Path(stem + ".cadenz." + c.ext);
        const AudioData in = ReadAudio(input);
        const AudioData out = ReadAudio(output);
        EXPECT_EQ(out.info.format, c.format);
        EXPECT_EQ(out.info.channels, c.channels);
        EXPECT_EQ(out.info.samplerate, c.rate);
        EXPECT_EQ(out.info.frames, in.info.frames);
        EXPECT_TRUE(out.samples != in.samples) << "no clicks were laid on";
        EXPECT_TRUE(FileBytes(input) == before);

        // Without a click, every sample of every format comes back as it was.
        const std::string silent = Path(stem + ".silent." + c.ext);
        // The output is named because the run before already made the default one, which would
        // stop this run.
        ASSERT_EQ(Run({"-q", "--volume", "0", "-o", silent, input}).code, 0);
        EXPECT_TRUE(ReadAudio(silent).samples == in.samples);
    }
}

TEST_F(FormatTest, IntegerOutputClipsAtFullScaleAndReportsIt)
{
    // A loud square wave under the pulses, close to full scale.
    std::vector<float> loud = PulseTrain(120, 8.0, 44100, 1);
    // Each half of the square wave lasts 200 samples: 0 to 199 are shifted by -0.75, 200 to 399 by
    // +0.75. Both signs are thus brought near full scale, so clipping is tried at either end.
    for (std::size_t i = 0; i < loud.size(); ++i)
        loud[i] = 0.6f * loud[i] + ((i / 200) % 2 ? 0.75f : -0.75f);
    WriteAudio(Path("loud.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, loud);
    // The same samples as float show the mix before any clipping.
    const AudioData in = ReadAudio(Path("loud.wav"));
    WriteAudio(Path("loud-float.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100, in.samples);

    // The guard is off because it would scale the 16-bit output down, leaving nothing to clip.
    const ToolRun run = Run({"--no-guard", "--volume", "2", "loud.wav", "loud-float.wav"});
    ASSERT_EQ(run.code, 0) << run.err;
    const std::vector<float> mix = ReadAudio(Path("loud-float.cadenz.wav")).samples;
    const std::vector<float> out = ReadAudio(Path("loud.cadenz.wav")).samples;
    ASSERT_EQ(out.size(), mix.size());

    long beyond = 0;
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const float y = mix[i];
        // Values of exactly 1.0 or -1.0 are not counted. The total must match both messages, the
        // clipped count of the 16-bit file and the count beyond full scale of the float file.
        beyond += y > 1.0f || y < -1.0f;
        // Saturated at full scale, never wrapped round to the other sign.
        const float expected = std::clamp(y, -1.0f, 32767.0f / 32768.0f);
        // Sixteen bits reach from -32768 to 32767, so the top is one step below 1.0. One step of
        // rounding is allowed; a mix of 1.2 must read about 0.99997, whereas wrapping would give
        // about -0.8.
        if (std::fabs(out[i] - expected) > 1.0f / 32768.0f) {
            ADD_FAILURE() << "sample " << i << ": " << out[i] << " for a mix of " << y;
            break;
        }
    }
    // If no sample went beyond full scale, the loop above would pass without testing saturation.
    ASSERT_GT(beyond, 0) << "the fixture does not clip";
    EXPECT_NE(run.err.find("loud.wav -> loud.cadenz.wav: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(", " + std::to_string(beyond) + " samples clipped"), std::string::npos)
        << run.err;
    // Float output has nothing to clip; it tells what lies beyond full scale.
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 2) << run.err;
    // The word may occur once only, for the integer file, so the float file's line must not
    // contain it.
    EXPECT_EQ(run.err.find("clipped"), run.err.rfind("clipped")) << run.err;
    EXPECT_NE(run.err.find(", " + std::to_string(beyond) + " samples beyond full scale"),
              std::string::npos)
        << run.err;
}

TEST_F(FormatTest, FloatOutputKeepsValuesBeyondFullScale)
{
    std::vector<float> hot = PulseTrain(120, 6.0, 44100, 2);
    for (float& x : hot)
        x *= 3.0f;
    const float peak = *std::max_element(hot.begin(), hot.end());
    // A precondition of the test: with a peak inside full scale, even an output that clips would
    // come back equal.
    ASSERT_GT(peak, 1.2f);
    const std::string input = Path("hot.wav");
    WriteAudio(input, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 44100, hot);

    const ToolRun quietRun = Run({"--volume", "0", input});
    ASSERT_EQ(quietRun.code, 0) << quietRun.err;
    EXPECT_EQ(quietRun.err.find("clipped"), std::string::npos) << quietRun.err;
    EXPECT_TRUE(ReadAudio(Path("hot.cadenz.wav")).samples == ReadAudio(input).samples);
}

TEST_F(FormatTest, NamedOutputTakesItsContainerFromTheExtension)
{
    const std::string input = MakeInput("in.wav", 4.0);
    ASSERT_EQ(Run({"-q", "-o", "out.flac", input}).code, 0);
    const AudioData flac = ReadAudio(Path("out.flac"));
    EXPECT_EQ(flac.info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
    ASSERT_EQ(Run({"-q", "-o", "same.wav", input}).code, 0);
    // libsndfile rounds floats into FLAC and WAV differently, by one step at most.
    const std::vector<float> wav = ReadAudio(Path("same.wav")).samples;
    ASSERT_EQ(flac.samples.size(), wav.size());
    for (std::size_t i = 0; i < wav.size(); ++i)
        ASSERT_NEAR(flac.samples[i], wav[i], 1.0f / 32768.0f) << "sample " << i;

    // FLAC holds no float samples: the nearest type it holds.
    WriteAudio(Path("float.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 44100,
               PulseTrain(120, 2.0, 44100, 1));
    const ToolRun converted = Run({"-o", "float.flac", "float.wav"});
    EXPECT_EQ(converted.code, 0) << converted.err;
    EXPECT_EQ(ReadAudio(Path("float.flac")).info.format, SF_FORMAT_FLAC | SF_FORMAT_PCM_24);
}

}  // namespace
