// The plug-in's audio against the core run as the cadenz tool runs it:
// whatever blocks the host gives, with or without host features, at any
// control values, and the pass-through of rates the core refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "CoreStream.h"
#include "Signals.h"
#include "TestHost.h"

namespace cadenz::test {
namespace {

TEST(PluginAudio, AnyBlockSizeGivesTheToolsOutput)
{
    // Longer than the largest block, so that every size is cut somewhere.
    const Channels in = PulseChannels(120.0, 24.0, 44100, 2);
    const Channels want = RunCore(in, 44100, {});
    ASSERT_FALSE(SameBits(want, in)) << "no clicks laid";

    const std::vector<std::vector<uint32_t>> cases = {
        {1}, {7}, {64}, {4096}, {16384}, {16385}, {100000}, {1000000},
        {1, 300, 4096, 17, 16385, 20001, 8191, 8192, 8193, 2},
    };
    for (const auto& blocks : cases) {
        SCOPED_TRACE(::testing::PrintToString(blocks));
        CTestHost host(CTestHost::kStereo, 44100);
        ASSERT_TRUE(host.Instantiated());
        host.Activate();
        const Channels out = host.Process(in, blocks);
        EXPECT_EQ(FirstDifference(out, want), want[0].size());
    }
}

TEST(PluginAudio, InPlaceBuffersGiveTheSameOutput)
{
    Channels in = PulseChannels(120.0, 12.0, 44100, 2);
    const Channels want = RunCore(in, 44100, {});
    CTestHost host(CTestHost::kStereo, 44100);
    host.Activate();
    Channels out(2, std::vector<float>(in[0].size()));
    for (std::size_t first = 0; first < in[0].size(); first += 1000)
        host.Run(in, out, first, static_cast<uint32_t>(std::min<std::size_t>(1000, in[0].size() - first)),
                 true);
    EXPECT_TRUE(SameBits(out, want));
}

struct SettingsCase {
    const char* uri;
    uint32_t rate;
    float quality;
    float volumePercent;
    float sound;
    float modulation;
    CoreSettings core;
};

// The controls reach the effect as the tool's options do: Quality and the
// volume in hundredths (1.15 and 33.3 % are not floats), any nonzero toggle on.
TEST(PluginAudio, ControlsGiveTheToolsOutputForTheSameSettings)
{
    const SettingsCase cases[] = {
        {CTestHost::kStereo, 44100, 1.0f, 100.0f, 10, 0, {1.0, 1.0, 10, 0, {}}},
        {CTestHost::kStereo, 48000, 1.15f, 33.3f, 39, 1, {1.15, 0.333, 39, 1, {}}},
        {CTestHost::kStereo, 44100, 1.5f, 70.0f, 30, 1, {1.5, 0.7, 30, 1, {}}},
        {CTestHost::kStereo, 96000, 1.37f, 200.0f, 49, 0.5f, {1.37, 2.0, 49, 1, {}}},
        {CTestHost::kMono, 44100, 2.0f, 100.0f, 0, 1, {2.0, 1.0, 0, 1, {}}},
        {CTestHost::kMono, 22050, 1.99f, 150.0f, 20, 0, {1.99, 1.5, 20, 0, {}}},
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(std::string(c.uri) + " " + std::to_string(c.rate) + " Hz, quality " +
                     std::to_string(c.quality));
        CTestHost host(c.uri, c.rate);
        const Channels in = PulseChannels(120.0, 14.0, static_cast<int>(c.rate),
                                          static_cast<int>(host.ChannelCount()));
        const Channels want = RunCore(in, c.rate, c.core);
        ASSERT_FALSE(SameBits(want, in));
        host.Set("quality", c.quality);
        host.Set("volume", c.volumePercent);
        host.Set("sound", c.sound);
        host.Set("fm", c.modulation);
        host.Activate();
        EXPECT_TRUE(SameBits(host.Process(in, {2048, 333}), want));
    }
}

// Out-of-range values play as the nearest end of the range, NaN as the
// default: the same audio and notes as the value given in range.
TEST(PluginAudio, OutOfRangeControlsAreClamped)
{
    constexpr float kInf = std::numeric_limits<float>::infinity();
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    struct ClampCase {
        const char* symbol;
        float given;
        float means;
    };
    const ClampCase cases[] = {
        {"sound", 49.5f, 49}, {"sound", 128, 49},       {"sound", -3, 0},     {"sound", kNaN, 10},
        {"sound", 10.5f, 11}, {"note", kInf, 127},      {"note", -kInf, 0},   {"note", 300, 127},
        {"velocity", 1e30f, 127}, {"velocity", 0, 1},   {"velocity", kNaN, 100},
        {"volume", kInf, 200}, {"volume", -5, 0},       {"volume", kNaN, 50}, {"quality", -1, 1},
        {"quality", kNaN, 2}, {"fm", kNaN, 1},          {"source", 7, 1},
    };
    const Channels in = PulseChannels(120.0, 8.0, 44100, 2);
    for (const ClampCase& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " = " + std::to_string(c.given));
        CTestHost given(CTestHost::kStereo, 44100), means(CTestHost::kStereo, 44100);
        given.Set(c.symbol, c.given);
        means.Set(c.symbol, c.means);
        given.Activate();
        means.Activate();
        const Channels out = given.Process(in, {4096});
        EXPECT_TRUE(SameBits(out, means.Process(in, {4096})));
        ASSERT_EQ(given.Midi().size(), means.Midi().size());
        ASSERT_FALSE(given.Midi().empty());
        for (std::size_t i = 0; i < given.Midi().size(); ++i) {
            EXPECT_EQ(given.Midi()[i].note, means.Midi()[i].note);
            EXPECT_EQ(given.Midi()[i].velocity, means.Midi()[i].velocity);
        }
        // A file source without a file and no volume are silent.
        const bool silent = std::string(c.symbol) == "source" ||
                            (std::string(c.symbol) == "volume" && c.means == 0);
        EXPECT_EQ(SameBits(out, in), silent);
    }
}

// The music level: the click as the mix less the input, and the input at
// that level on top; at 0 % the click alone, exactly 0 where none sounds.
TEST(PluginAudio, TheMusicLevelKeepsTheClickAndScalesTheInput)
{
    const Channels in = PulseChannels(120.0, 12.0, 44100, 2);
    const Channels mix = RunCore(in, 44100, {});
    for (const float level : {0.0f, 50.0f, 33.3f}) {
        SCOPED_TRACE(level);
        const float g = static_cast<float>(std::round(level * 100.0) / 100.0 / 100.0);
        Channels want = mix;
        for (std::size_t c = 0; c < 2; ++c)
            for (std::size_t i = 0; i < in[c].size(); ++i)
                want[c][i] = level == 0 ? mix[c][i] - in[c][i]
                                        : (mix[c][i] - in[c][i]) + g * in[c][i];
        for (const bool inPlace : {false, true}) {
            CTestHost host(CTestHost::kStereo, 44100);
            host.Set("music", level);
            host.Activate();
            Channels source = in;
            Channels out(2, std::vector<float>(in[0].size()));
            for (std::size_t first = 0; first < in[0].size(); first += 3000)
                host.Run(source, out, first,
                         static_cast<uint32_t>(std::min<std::size_t>(3000, in[0].size() - first)), inPlace);
            EXPECT_TRUE(SameBits(out, want)) << (inPlace ? "in place" : "apart");
        }
    }
}

// A late click is the click delayed; an early one is the music delayed,
// with the delay reported as the latency. The notes move with the clicks.
TEST(PluginAudio, TheClickOffsetMovesTheClicksAgainstTheMusic)
{
    const Channels in = PulseChannels(120.0, 12.0, 44100, 2);
    const Channels mix = RunCore(in, 44100, {});
    CTestHost plain(CTestHost::kStereo, 44100);
    plain.Activate();
    plain.Process(in, {4096});
    for (const float ms : {10.0f, -10.0f, 50.0f, -50.0f}) {
        SCOPED_TRACE(ms);
        const auto frames = static_cast<std::size_t>(std::lround(std::fabs(ms) * 44.1));
        const bool late = ms > 0;
        Channels want = in;
        for (std::size_t c = 0; c < 2; ++c) {
            for (std::size_t i = 0; i < in[c].size(); ++i) {
                const bool held = i >= frames;
                const float click = late ? (held ? mix[c][i - frames] - in[c][i - frames] : 0.0f)
                                         : mix[c][i] - in[c][i];
                const float music = late ? in[c][i] : (held ? in[c][i - frames] : 0.0f);
                want[c][i] = click + 1.0f * music;
            }
        }
        CTestHost host(CTestHost::kStereo, 44100);
        host.Set("nudge", ms);
        host.Activate();
        EXPECT_TRUE(SameBits(host.Process(in, {1000, 4096}), want));
        EXPECT_EQ(host.Get("latency"), late ? 0.0f : static_cast<float>(frames));
        ASSERT_EQ(host.Midi().size(), plain.Midi().size());
        for (std::size_t i = 0; i < host.Midi().size(); ++i)
            EXPECT_EQ(host.Midi()[i].frame, plain.Midi()[i].frame + (late ? frames : 0));
    }
}

TEST(PluginAudio, ZeroVolumeLeavesEveryInputBit)
{
    Channels in = PulseChannels(120.0, 12.0, 44100, 2);
    in[0][100] = -0.0f;  // a click of 0 added would make it +0
    CTestHost host(CTestHost::kStereo, 44100);
    host.Set("volume", 0.0f);
    host.Activate();
    const Channels out = host.Process(in, {4096});
    EXPECT_TRUE(SameBits(out, in));
    EXPECT_FALSE(host.Midi().empty()) << "the beats are still found";
}

// lv2apply instantiates with no features and sets the controls before it
// activates: the stream opens at those values.
TEST(PluginAudio, WithoutHostFeaturesTheControlsApplyAtActivation)
{
    const Channels in = PulseChannels(120.0, 14.0, 44100, 2);
    CTestHost host(CTestHost::kStereo, 44100, {false, EWorker::None});
    ASSERT_TRUE(host.Instantiated());
    host.Set("quality", 1.5f);
    host.Set("sound", 39);
    host.Set("fm", 0);
    host.Activate();
    EXPECT_TRUE(SameBits(host.Process(in, {1}), RunCore(in, 44100, {1.5, 0.5, 39, 0, {}})));
}

TEST(PluginAudio, EachActivationStartsANewStream)
{
    const Channels in = PulseChannels(120.0, 12.0, 44100, 2);
    CTestHost host(CTestHost::kStereo, 44100);
    host.Activate();
    host.Process(Tail(in, in[0].size() / 2), {4096});
    host.Deactivate();
    host.Set("quality", 1.25f);
    host.Activate();
    EXPECT_TRUE(SameBits(host.Process(in, {4096}), RunCore(in, 44100, {1.25, 0.5, 10, 1, {}})));
}

// One rule: a whole multiple of a whole number from 150 to 200 is analysed,
// every other rate passes through, whatever the core would make of it.
TEST(PluginAudio, RatesAreAnalysedByOneRule)
{
    const double analysed[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000,
                               176400, 192000, 352800, 384000, 705600, 768000,
                               44400 /* 150 x 296 */, 44200 /* 200 x 221 */, 44103 /* 183 x 241 */,
                               150, 37800};
    for (const double rate : analysed) {
        SCOPED_TRACE(rate);
        CTestHost host(CTestHost::kStereo, rate);
        ASSERT_TRUE(host.Instantiated());
        EXPECT_FALSE(host.Logged("passes through")) << ::testing::PrintToString(host.LogLines());
    }
    const double through[] = {44101, 44102, 47999, 48001, 48002, 22051, 96001, 149, 100};
    for (const double rate : through) {
        SCOPED_TRACE(rate);
        CTestHost host(CTestHost::kStereo, rate);
        ASSERT_TRUE(host.Instantiated());
        EXPECT_TRUE(host.Logged("the audio passes through unchanged"));
        host.Activate();
        const Channels in = PulseChannels(120.0, 12.0, static_cast<int>(rate), 2);
        EXPECT_TRUE(SameBits(host.Process(in, {4096}), in));
        EXPECT_TRUE(host.Midi().empty());
    }
}

TEST(PluginAudio, RefusedRatesPassTheAudioThroughAndSaySo)
{
    for (const double rate : {100.0, 149.0, 0.5}) {
        SCOPED_TRACE(rate);
        CTestHost host(CTestHost::kStereo, rate);
        ASSERT_TRUE(host.Instantiated());
        EXPECT_TRUE(host.Logged("the audio passes through unchanged"));
        host.Set("quality", 1.0f);  // no stream to change either
        host.Activate();
        const Channels in = PulseChannels(1.0, 600.0, 100, 2);
        const Channels out = host.Process(in, {1, 77, 4096});
        host.RunWorker();
        EXPECT_TRUE(SameBits(out, in));
        EXPECT_EQ(host.Get("tempo"), 0.0f);
        EXPECT_EQ(host.Get("beat"), 0.0f);
        EXPECT_TRUE(host.Midi().empty());
    }
}

}  // namespace
}  // namespace cadenz::test
