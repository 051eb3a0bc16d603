// Sample rates through the exports, as hosts and plug-in validators drive
// them: odd rates open with their documented result, and every common rate
// gives the same output bits whatever the block size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "plugin/HostStream.h"
#include "support/Channels.h"
#include "support/TestNoise.h"

namespace {

using cadenz::test::Channels;
using cadenz::test::SameBits;

// Hands the input out block by block, as a host's reader does.
struct Source {
    const Channels* input;
    std::size_t next = 0;

    static int32_t CADENZ_CALL CallBack(uintptr_t data, CadenzBufferDescriptor* buffer)
    {
        auto& self = *reinterpret_cast<Source*>(data);
        const Channels& in = *self.input;
        const std::size_t left = in[0].size() - self.next;
        const auto frames = static_cast<int32_t>(
            std::min<std::size_t>(left, static_cast<std::size_t>(buffer->m_nFrames)));
        for (std::size_t c = 0; c < in.size(); ++c)
            std::memcpy(buffer->m_Channels.first[c], in[c].data() + self.next,
                        static_cast<std::size_t>(frames) * sizeof(float));
        self.next += static_cast<std::size_t>(frames);
        return frames;
    }
};

// 120 BPM of decaying noise bursts over a quiet bed, each channel at a level
// of its own, so that a channel put in the wrong place shows.
Channels PulseTrain(uint32_t rate, std::size_t frames, std::size_t channels)
{
    cadenz::test::Noise noise(12345);
    auto next = [&noise] { return noise.Next(); };
    std::vector<double> mono(frames);
    for (double& x : mono)
        x = 0.01 * next();
    const std::size_t period = std::max<std::size_t>(rate / 2, 1);
    const double decay = 1.0 - 100.0 / std::max<uint32_t>(rate, 200);  // about 10 ms
    for (std::size_t at = rate / 4; at < frames; at += period) {
        double env = 0.8;
        for (std::size_t k = 0; k < rate / 20 && at + k < frames; ++k, env *= decay)
            mono[at + k] += env * next();
    }
    Channels out(channels, std::vector<float>(frames));
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < frames; ++i)
            out[c][i] = static_cast<float>(mono[i] * (1.0 - static_cast<double>(c) / 32.0));
    return out;
}

bool AllFinite(const Channels& channels)
{
    for (const auto& channel : channels)
        for (float x : channel)
            if (!std::isfinite(x))
                return false;
    return true;
}

class SampleRateHost : public cadenz::test::HostStreamTest {
protected:
    // A module record with the built-in "Castanets" click at Quality 1.0.
    CadenzSettings* Record()
    {
        CadenzSettings fields;
        std::memset(&fields, 0, sizeof fields);
        fields.ClickVolume = 1.0;
        fields.Quality = 1.0;
        fields.PresetUse = 10;
        CadenzSettings* record = nullptr;
        EXPECT_EQ(copySettings(&record, &fields), 1);
        return record;
    }

    int32_t Open(CadenzSettings* record, uint32_t rate, std::size_t channels)
    {
        CadenzStreamInfo format{};
        format.wFormatTag = 1;
        format.nChannels = static_cast<uint16_t>(channels);
        format.nSamplesPerSec = rate;
        return openStream(record, &format);
    }

    // The whole input through the record in host blocks of `block` frames.
    Channels Run(CadenzSettings* record, const Channels& input, int32_t block)
    {
        Source source{&input};
        return RunStream(record, &Source::CallBack, reinterpret_cast<uintptr_t>(&source),
                         input.size(), block);
    }
};

// A rate without a small divisor, or one near 2^32, would want gigabytes:
// it opens as out of memory does (1, no effect) and the audio comes back
// untouched. Below 150 Hz the stream opens and passes the audio through.
TEST_F(SampleRateHost, OddRatesOpenWithTheirDocumentedResult)
{
    const struct {
        uint32_t rate;
        int32_t opened;
        bool analyses;
    } cases[] = {
        {4294967291u, 1, false},  // the largest prime in range
        {4294967295u, 1, false},  // envelope rate 255, meter windows of gigabytes
        {2147483647u, 1, false},  // prime
        {44101, 1, false},        // prime
        {44056, 1, false},        // 8 x 5507
        {0, 0, false},
        {149, 0, false},
        {150, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        const Channels input = PulseTrain(c.rate == 0 ? 1 : std::min(c.rate, 44100u), 30000, 2);
        CadenzSettings* record = Record();
        ASSERT_EQ(Open(record, c.rate, 2), c.opened);
        EXPECT_EQ(record->Effect != nullptr, c.opened == 0);
        const Channels out = Run(record, input, 4096);
        ASSERT_EQ(out[0].size(), input[0].size());
        EXPECT_TRUE(AllFinite(out));
        EXPECT_EQ(SameBits(out, input), !c.analyses);
        EXPECT_EQ(closeStream(record), 1);
        freeSettings(record);
    }
}

// A click volume that is not finite would put itself on every beat: the
// stream opens and plays no click, its output its input bit for bit. A
// negative or very large gain is a gain: its clicks sound.
TEST_F(SampleRateHost, AClickVolumeThatIsNotFinitePlaysNoClick)
{
    const struct {
        double volume;
        bool clicks;
    } cases[] = {
        {std::nan(""), false}, {INFINITY, false}, {-INFINITY, false}, {-1.0, true}, {1e6, true},
    };
    const Channels input = PulseTrain(44100, 44100 * 8, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        CadenzSettings* record = Record();
        record->ClickVolume = c.volume;
        ASSERT_EQ(Open(record, 44100, 2), 0);
        EXPECT_NE(record->Effect, nullptr);
        const Channels out = Run(record, input, 4096);
        ASSERT_EQ(out[0].size(), input[0].size());
        EXPECT_TRUE(AllFinite(out));
        EXPECT_EQ(SameBits(out, input), !c.clicks);
        EXPECT_EQ(closeStream(record), 1);
        freeSettings(record);
    }
}

class RateSweep : public SampleRateHost, public ::testing::WithParamInterface<uint32_t> {};

// Every channel count and block size, long blocks cut by the stream frame
// and pieces by the effect: finite output, the same bits for every block
// size. Two seconds, with two clicks in them, keep the sweep short.
TEST_P(RateSweep, OutputIsFiniteAndTheSameForEveryBlockSize)
{
    const uint32_t rate = GetParam();
    const std::size_t frames = static_cast<std::size_t>(rate) * 2;
    CadenzSettings* record = Record();
    for (std::size_t channels : {1, 2, 6, 16}) {
        SCOPED_TRACE(::testing::Message() << channels << " channels");
        const Channels input = PulseTrain(rate, frames, channels);
        ASSERT_EQ(Open(record, rate, channels), 0);
        const Channels reference = Run(record, input, 4096);
        closeStream(record);
        ASSERT_EQ(reference[0].size(), frames);
        EXPECT_TRUE(AllFinite(reference));
        EXPECT_FALSE(SameBits(reference, input)) << "no click in the output";
        for (int32_t block : {1, 7, 16384, 16385, 20000, 20001, 100000}) {
            ASSERT_EQ(Open(record, rate, channels), 0);
            EXPECT_TRUE(SameBits(Run(record, input, block), reference)) << "block of " << block;
            closeStream(record);
        }
    }
    freeSettings(record);
}

INSTANTIATE_TEST_SUITE_P(CommonRates, RateSweep,
                         ::testing::Values(8000u, 11025u, 22050u, 44100u, 48000u, 88200u,
                                           96000u, 176400u, 192000u, 384000u));

}  // namespace
