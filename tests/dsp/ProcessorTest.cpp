// The click processor that every front end opens: which configurations it
// refuses and why, the quality mapping, and the setters a host uses while
// the stream runs. This executable links no platform code, so the processor
// cannot show a message; the tests check that it writes none either.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "EffectHarness.h"
#include "dsp/CadenzProcessor.h"

namespace {

using namespace cadenz::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr uint32_t kRate = 44100;
// The processors' blocks, as a host hands them; a change falls between two.
constexpr std::size_t kBlock = 4096;

// The vector is static, so a pointer lent from it stays valid for as long as any processor or
// released effect in these tests uses it.
const std::vector<double>& SharedClick()
{
    static const std::vector<double> click = IndexedClick(1500);
    return click;
}

// One edit to a default configuration, with the outcome expected from Open. The tests for accepted
// settings use the same type, with the reason None and no message part.
struct RefusalCase {
    const char* name;
    std::function<void(CProcessorConfig&)> change;
    EProcessorRefusal reason;
    const char* inMessage;  // a part of the message that names the value
};

// Opens the defaults with the case's change; the opening itself shows nothing.
CProcessorOpening OpenSilently(const RefusalCase& c)
{
    // Open takes the configuration by move, so a new one is built for each call and no case sees
    // the change of another.
    CProcessorConfig config;
    c.change(config);
    ::testing::internal::CaptureStderr();
    CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    return opening;
}

TEST(ProcessorConfig, RefusesWhatItCannotRunWithAndSaysWhy)
{
    // A plain pointer, which the lambdas below capture by value; the samples belong to the static
    // click.
    const double* samples = SharedClick().data();
    const RefusalCase cases[] = {
        {"quality below", [](CProcessorConfig& c) { c.quality = 0.99; }, EProcessorRefusal::QualityOutOfRange, "0.99"},
        {"quality above", [](CProcessorConfig& c) { c.quality = 2.01; }, EProcessorRefusal::QualityOutOfRange, "2.01"},
        {"quality NaN", [](CProcessorConfig& c) { c.quality = kNaN; }, EProcessorRefusal::QualityOutOfRange, "nan"},
        {"quality infinite", [](CProcessorConfig& c) { c.quality = kInf; }, EProcessorRefusal::QualityOutOfRange, "inf"},
        {"quality zero", [](CProcessorConfig& c) { c.quality = 0.0; }, EProcessorRefusal::QualityOutOfRange, "quality 0"},
        {"volume NaN", [](CProcessorConfig& c) { c.volume = kNaN; }, EProcessorRefusal::VolumeOutOfRange, "nan"},
        {"volume infinite", [](CProcessorConfig& c) { c.volume = kInf; }, EProcessorRefusal::VolumeOutOfRange, "inf"},
        {"volume minus infinite", [](CProcessorConfig& c) { c.volume = -kInf; }, EProcessorRefusal::VolumeOutOfRange, "-inf"},
        {"click length negative", [=](CProcessorConfig& c) { c.click = CProcessorClick::Lent(samples, -1); }, EProcessorRefusal::ClickOutOfRange, "-1 samples"},
        {"click without samples", [](CProcessorConfig& c) { c.click = CProcessorClick::Lent(nullptr, 100); }, EProcessorRefusal::ClickOutOfRange, "100 samples"},
        {"click owned and lent", [=](CProcessorConfig& c) {
             // Setting lent beside an owned buffer leaves two sources for one length. Open refuses
             // the pair instead of choosing between them, and its message names the length, 1500.
             c.click = CProcessorClick::Owned(CopyOf(SharedClick()), 1500);
             c.click.lent = samples;
         }, EProcessorRefusal::ClickOutOfRange, "1500 samples"},
        // No small divisor: resonators of gigabytes.
        {"prime rate", [](CProcessorConfig& c) { c.rate = 44101; }, EProcessorRefusal::RateTooLarge, "44101 Hz"},
        {"prime rate near the top", [](CProcessorConfig& c) { c.rate = 4294967291u; }, EProcessorRefusal::RateTooLarge, "4294967291 Hz"},
        // The bound depends on the quality: 4 651 Hz is over it at quality 1.
        {"prime over the bound", [](CProcessorConfig& c) { c.rate = 4651; }, EProcessorRefusal::RateTooLarge, "64 MiB"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CProcessorOpening opening = OpenSilently(c);
        EXPECT_EQ(opening.processor, nullptr);
        EXPECT_EQ(opening.reason, c.reason);
        // The message is built from the opening itself, so the reason and the offending value stay
        // available although no processor exists.
        const std::string message = opening.Message();
        EXPECT_NE(message.find(c.inMessage), std::string::npos) << message;
    }
}

TEST(ProcessorConfig, OpensAtTheEdgesOfEachRange)
{
    // A null pointer is accepted here because the click has no samples; with a length of 100 the
    // same pointer is refused. 4649 is prime, so its envelope rate is the rate itself, and it is
    // the last prime before the refused 4651.
    const RefusalCase cases[] = {
        {"lowest quality", [](CProcessorConfig& c) { c.quality = 1.0; }, EProcessorRefusal::None, ""},
        {"highest quality", [](CProcessorConfig& c) { c.quality = 2.0; }, EProcessorRefusal::None, ""},
        // A negative gain turns the click over; a preset may hold one.
        {"negative volume", [](CProcessorConfig& c) { c.volume = -1.0; }, EProcessorRefusal::None, ""},
        {"huge volume", [](CProcessorConfig& c) { c.volume = 1e300; }, EProcessorRefusal::None, ""},
        {"click of no samples", [](CProcessorConfig& c) { c.click = CProcessorClick::Lent(nullptr, 0); }, EProcessorRefusal::None, ""},
        {"no channels", [](CProcessorConfig& c) { c.channels = 0; }, EProcessorRefusal::None, ""},
        {"eight channels", [](CProcessorConfig& c) { c.channels = 8; }, EProcessorRefusal::None, ""},
        {"prime under the bound", [](CProcessorConfig& c) { c.rate = 4649; }, EProcessorRefusal::None, ""},
        {"384 kHz at quality 2", [](CProcessorConfig& c) { c.rate = 384000; c.quality = 2.0; }, EProcessorRefusal::None, ""},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CProcessorOpening opening = OpenSilently(c);
        // Fatal on purpose, since the processor is dereferenced below; the message then tells why
        // the opening failed.
        ASSERT_NE(opening.processor, nullptr) << opening.Message();
        EXPECT_EQ(opening.reason, EProcessorRefusal::None);
        EXPECT_EQ(opening.Message(), "");
        EXPECT_TRUE(opening.processor->Analysing());
    }
}

// Below 150 Hz a stream opens and its audio passes through.
TEST(ProcessorConfig, OpensWithoutAnalysisBelowTheLowestRate)
{
    // None of these rates has a divisor of at least 150, so there is no envelope rate to analyse
    // with. That counts as a valid opening without analysis, unlike a rate whose analysis is too
    // large, which is refused.
    for (uint32_t rate : {0u, 1u, 149u}) {
        CProcessorConfig config;
        config.rate = rate;
        // A click that can be heard: with a silent one, unchanged output would not show that
        // nothing was mixed in.
        config.click = CProcessorClick::Owned(CopyOf(SharedClick()), 1500);
        const CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
        ASSERT_NE(opening.processor, nullptr) << rate;
        EXPECT_FALSE(opening.processor->Analysing()) << rate;
        Signal s = PulseTrain(kRate, 1.0, 0.25, 0.1);
        const Signal in = s;
        // The descriptor holds pointers into the signal's own channels, so Process works in place
        // and the copy taken before is needed for the comparison. The whole second goes in as one
        // block.
        CBufferDescriptor block;
        for (auto& c : s.channels)
            block.m_Channels.PushBack(c.data());
        block.m_nFrames = static_cast<int32_t>(s.Frames());
        opening.processor->Process(block);
        EXPECT_EQ(s.channels, in.channels) << rate;
    }
}

TEST(ProcessorConfig, QualityMappingAsStreamOpeningTakesIt)
{
    // ClampedQuality brings a host's value into 1..2, with NaN going to 1. The candidates are the
    // quality times 100, rounded down, while the interval is 0.04 divided by the unrounded
    // quality: 1.999 gives 199 candidates and 0.04 / 1.999 = 0.02001 s.
    struct Case {
        double host, clamped;
        int32_t candidates;
        double interval;
    } cases[] = {
        {kNaN, 1.0, 100, 0.04},
        {-kInf, 1.0, 100, 0.04},
        {0.5, 1.0, 100, 0.04},
        {1.5, 1.5, 150, 0.026666666666666668},
        // The quality a preset loads by default.
        {1.000015259254738, 1.000015259254738, 100, 0.039999389639124},
        {1.999, 1.999, 199, 0.020010005002501251},
        {7.0, 2.0, 200, 0.02},
        {kInf, 2.0, 200, 0.02},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        CProcessorConfig config;
        config.quality = CProcessorConfig::ClampedQuality(c.host);
        EXPECT_EQ(config.quality, c.clamped);
        EXPECT_EQ(config.Candidates(), c.candidates);
        EXPECT_NEAR(config.UpdateInterval(), c.interval, 1e-15);
        const CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
        ASSERT_NE(opening.processor, nullptr);
        // The effect keeps its own copies of both values and Init clamps them again, so they are
        // checked once more behind the processor.
        const CCadenzEffect& effect = opening.processor->Effect();
        EXPECT_EQ(effect.m_nQuality, c.candidates);
        EXPECT_NEAR(effect.m_dUpdateInterval, c.interval, 1e-15);
    }
}

TEST(ProcessorConfig, TheReleasedEffectKeepsTheConfiguration)
{
    CProcessorConfig config;
    config.rate = 48000;
    config.channels = 1;
    config.quality = 1.25;
    config.volume = 0.375;
    config.freqModulation = 1;
    config.click = CProcessorClick::Lent(SharedClick().data(), 1500);
    // Not const, unlike the openings above, because the processor is moved out of it for Release.
    CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    ASSERT_NE(opening.processor, nullptr);
    const std::unique_ptr<CCadenzEffect> effect = CCadenzProcessor::Release(std::move(opening.processor));
    EXPECT_EQ(effect->m_nSampleRate, 48000u);
    EXPECT_EQ(effect->m_nChannels, 1u);
    EXPECT_EQ(effect->m_nQuality, 125);
    EXPECT_EQ(effect->m_dClickVolume, 0.375);
    EXPECT_EQ(effect->m_bFreqModulation, 1);
    // The same address, not just equal samples: a lent click is used where it lies, so the lender
    // has to keep it alive for the effect too, after the processor is gone.
    EXPECT_EQ(View(*effect).Click(), SharedClick().data());
    EXPECT_EQ(View(*effect).ClickLength(), 1500);
}

// A stream run in blocks through a processor, with one change made between
// two blocks, and the frames at which its beats started.
struct StreamRun {
    Signal output{0, 0};
    std::vector<int64_t> beatFrames;
};

// Runs the input through a new processor in blocks of at most kBlock frames and makes the change
// just before frame changeAt. Runs that are to be compared should get the same changeAt even when
// they change nothing, so that their blocks are cut at the same frames. A changeAt at or past the
// end of the input means that the change is not made.
StreamRun RunWith(const Signal& input, CProcessorConfig config, std::size_t changeAt,
            const std::function<void(CCadenzProcessor&)>& change = {})
{
    StreamRun run;
    BeatStarts beats;
    CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
    // A fatal assertion cannot be used in a function that returns a value, so a failed opening is
    // recorded here and an empty run returned.
    EXPECT_NE(opening.processor, nullptr) << opening.Message();
    if (opening.processor == nullptr)
        return run;
    CCadenzProcessor& processor = *opening.processor;
    // Attached before the first block, so that the beats of the whole stream are recorded.
    beats.Attach(processor.Effect());
    run.output = input;
    for (std::size_t first = 0, n = 0; first < input.Frames(); first += n) {
        if (first == changeAt && change)
            change(processor);
        // The block before the change ends at it.
        n = std::min(kBlock, input.Frames() - first);
        // Without this cut a change frame inside a block would be stepped over, as the test above
        // looks for an exact match. With changeAt at 10000 the blocks are 4096, 4096 and 1808
        // frames, then the change, then full blocks again.
        if (first < changeAt)
            n = std::min(n, changeAt - first);
        CBufferDescriptor block;
        for (auto& c : run.output.channels)
            block.m_Channels.PushBack(c.data() + first);
        block.m_nFrames = static_cast<int32_t>(n);
        processor.Process(block);
    }
    run.beatFrames = beats.frames;
    return run;
}

// Compares the samples bit for bit, from the given frame to the end. Both signals must have the
// same channels and frames, and from must not exceed the frame count, or the unsigned subtraction
// would wrap round. With from at the very end nothing is compared and the result is true.
bool SameFrom(const Signal& a, const Signal& b, std::size_t from)
{
    for (std::size_t c = 0; c < a.channels.size(); ++c)
        if (std::memcmp(a.channels[c].data() + from, b.channels[c].data() + from,
                        (a.Frames() - from) * sizeof(float)) != 0)
            return false;
    return true;
}

// The counterpart for the frames before until, which is itself left out. Together with SameFrom at
// the same frame it covers the whole stream.
bool SameUntil(const Signal& a, const Signal& b, std::size_t until)
{
    for (std::size_t c = 0; c < a.channels.size(); ++c)
        if (std::memcmp(a.channels[c].data(), b.channels[c].data(), until * sizeof(float)) != 0)
            return false;
    return true;
}

// The click is copied for each configuration, so a run owns its samples and can be destroyed
// without touching the fixture's vectors.
CProcessorConfig Config(double volume, bool modulation, const std::vector<double>& click)
{
    CProcessorConfig config;
    config.volume = volume;
    config.freqModulation = modulation ? 1 : 0;
    config.click = CProcessorClick::Owned(CopyOf(click), static_cast<int32_t>(click.size()));
    return config;
}

// The first beat at or after the frame; one that starts exactly on it counts. It relies on the
// beats being recorded in rising order. With no such beat the test fails, and the frame count is
// returned so that later comparisons stay within the signal.
std::size_t FirstBeatFrom(const StreamRun& run, std::size_t frame)
{
    for (int64_t beat : run.beatFrames)
        if (beat >= static_cast<int64_t>(frame))
            return static_cast<std::size_t>(beat);
    ADD_FAILURE() << "no beat after frame " << frame;
    return run.output.Frames();
}

// Supplies the common input, the change frame and two clicks. Most tests derive three runs from
// them: one with the change, one that keeps the old setting and one opened with the new setting.
// The changed run must equal the old one up to the change and the new one from the point where the
// change takes effect.
class ProcessorChanges : public ::testing::Test {
protected:
    // Beats from a few seconds in; the change falls between them, with beats
    // before and after it.
    const Signal input = PulseTrain(kRate, 16.0, 0.5, 0.25);
    // A whole number of blocks, 491520 frames, so a change here falls on an ordinary block
    // boundary.
    const std::size_t changeAt = 120 * kBlock;  // 11.1 s
    const std::vector<double> first = IndexedClick(1500);
    // Differs from the first click in length, sign and level, so that playing the wrong one, or a
    // mixture of both, shows in the output.
    const std::vector<double> second = [] {
        std::vector<double> click = IndexedClick(900);
        for (double& x : click)
            x = -0.5 * x;
        return click;
    }();
    StreamRun plain;

    void SetUp() override
    {
        // Proves that the input suits the tests: without beats on both sides of the change, the
        // comparisons could pass without a click being involved. A fatal failure here keeps the
        // test body from running.
        plain = RunWith(input, Config(1.0, false, first), changeAt);
        ASSERT_GE(plain.beatFrames.size(), 4u);
        ASSERT_LT(plain.beatFrames.front(), static_cast<int64_t>(changeAt));
        ASSERT_GT(plain.beatFrames.back(), static_cast<int64_t>(changeAt));
    }
};

// The click's gain is taken sample by sample: from the change on, the
// stream is the one opened at the new volume.
TEST_F(ProcessorChanges, VolumeFromTheNextFrame)
{
    const StreamRun changed = RunWith(input, Config(1.0, false, first), changeAt,
                                [](CCadenzProcessor& p) { EXPECT_TRUE(p.SetVolume(0.3)); });
    const StreamRun before = RunWith(input, Config(1.0, false, first), changeAt);
    const StreamRun after = RunWith(input, Config(0.3, false, first), changeAt);
    EXPECT_TRUE(SameUntil(changed.output, before.output, changeAt));
    EXPECT_TRUE(SameFrom(changed.output, after.output, changeAt));
    // Guards against an empty success: if the volume had no effect at all, the old and the new
    // stream would be equal and the two checks above would pass.
    EXPECT_FALSE(SameFrom(changed.output, before.output, changeAt));
    // The gain affects the mixing alone; the beats must fall on the same frames as before.
    EXPECT_EQ(changed.beatFrames, before.beatFrames);
}

TEST_F(ProcessorChanges, AVolumeThatIsNotFiniteChangesNothing)
{
    for (double bad : {kNaN, kInf, -kInf}) {
        // Opened at 0.7, so a rejected value that reset the gain to 1 or to 0 would change the
        // stream. The comparison starts at frame 0 and covers all of it.
        const StreamRun changed = RunWith(input, Config(0.7, false, first), changeAt,
                                    [=](CCadenzProcessor& p) { EXPECT_FALSE(p.SetVolume(bad)); });
        const StreamRun plain = RunWith(input, Config(0.7, false, first), changeAt);
        EXPECT_TRUE(SameFrom(changed.output, plain.output, 0)) << bad;
    }
}

// The sweep's filter starts afresh on every beat: from the first beat after
// the change, the stream is the one opened with the sweep on (or off).
TEST_F(ProcessorChanges, ModulationFromTheNextBeat)
{
    // Both directions, as leaving the sweep has to wait for a beat just as starting it does.
    for (bool on : {true, false}) {
        SCOPED_TRACE(on);
        const StreamRun changed = RunWith(input, Config(1.0, !on, first), changeAt,
                                    [=](CCadenzProcessor& p) { p.SetFreqModulation(on); });
        const StreamRun before = RunWith(input, Config(1.0, !on, first), changeAt);
        const StreamRun after = RunWith(input, Config(1.0, on, first), changeAt);
        // Between the change and this beat neither stream is prescribed; the comparison with the
        // new setting begins at the beat itself.
        const std::size_t beat = FirstBeatFrom(changed, changeAt);
        EXPECT_TRUE(SameUntil(changed.output, before.output, changeAt));
        EXPECT_TRUE(SameFrom(changed.output, after.output, beat));
        EXPECT_FALSE(SameFrom(changed.output, before.output, beat));
    }
}

// A new click silences the one sounding and plays from the next beat: from
// then on the stream is the one opened with it, lent or handed over. The
// change comes 500 frames into a click longer than the new one.
TEST_F(ProcessorChanges, ClickFromTheNextBeat)
{
    // At this point 500 of the 1500 samples have played. The new click has 900, so carrying the
    // old position over would sound its samples from 500 on, which the comparison with the bare
    // input below would show. The frame comes from the fixture's plain run and is usually no block
    // boundary, so RunWith cuts a block there.
    const std::size_t sounding = FirstBeatFrom(plain, changeAt) + 500;
    for (bool modulation : {false, true}) {
        for (bool lend : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "modulation " << modulation << ", lent " << lend);
            const StreamRun changed = RunWith(input, Config(1.0, modulation, first), sounding,
                                              [&](CCadenzProcessor& p) {
                                                  // A lent click points into the fixture's vector,
                                                  // which outlives the processor inside RunWith; the
                                                  // other branch hands over a copy that the processor
                                                  // then owns.
                                                  const auto length = static_cast<int32_t>(second.size());
                                                  EXPECT_TRUE(lend ? p.LendClick(second.data(), length)
                                                                   : p.SetClick(CopyOf(second), length));
                                              });
            const StreamRun before = RunWith(input, Config(1.0, modulation, first), sounding);
            const StreamRun after = RunWith(input, Config(1.0, modulation, second), sounding);
            const std::size_t beat = FirstBeatFrom(changed, sounding);
            EXPECT_TRUE(SameUntil(changed.output, before.output, sounding));
            EXPECT_TRUE(SameFrom(changed.output, after.output, beat));
            EXPECT_FALSE(SameFrom(changed.output, before.output, beat));
            // Without the sweep the output between the change and the next beat must be the input
            // itself, bit for bit, in all channels.
            if (!modulation) {
                // Nothing of either click until that beat.
                for (std::size_t c = 0; c < input.channels.size(); ++c)
                    EXPECT_EQ(0, std::memcmp(changed.output.channels[c].data() + sounding,
                                             input.channels[c].data() + sounding,
                                             (beat - sounding) * sizeof(float)));
            }
        }
    }
}

TEST_F(ProcessorChanges, AClickItCannotPlayChangesNothing)
{
    // A negative length and a missing buffer, each tried both lent and handed over. The setters
    // must reject them before touching the current click, since the stream goes on playing it.
    const std::vector<std::function<bool(CCadenzProcessor&)>> bad = {
        [&](CCadenzProcessor& p) { return p.LendClick(second.data(), -1); },
        [&](CCadenzProcessor& p) { return p.LendClick(nullptr, 10); },
        [&](CCadenzProcessor& p) { return p.SetClick(nullptr, 10); },
        [&](CCadenzProcessor& p) { return p.SetClick(CopyOf(second), -5); },
    };
    // A run of its own, hiding the fixture's member of that name, because here the sweep is on and
    // the fixture's run has it off.
    const StreamRun plain = RunWith(input, Config(1.0, true, first), changeAt);
    for (std::size_t i = 0; i < bad.size(); ++i) {
        const StreamRun changed = RunWith(input, Config(1.0, true, first), changeAt,
                                    [&](CCadenzProcessor& p) { EXPECT_FALSE(bad[i](p)); });
        // Equality from frame 0 shows that a rejected click neither silences the one in use nor
        // restarts it.
        EXPECT_TRUE(SameFrom(changed.output, plain.output, 0)) << i;
    }
}

}  // namespace
