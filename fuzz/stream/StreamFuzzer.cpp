// The block processor through the exports: a settings record with any
// field values (NaN and infinite quality and volume included), any 32-bit
// sample rate, 0 to 64 channels, blocks of 0 to 10^6 frames and samples
// that may be NaN, infinite or denormal.
//
// Properties: no export crashes or leaks; where the module adds nothing
// (no effect opened, a rate below 150 Hz, a click volume of 0) every
// sample comes back with the bits it went in with.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fuzz/support/Check.h"
#include "fuzz/support/PlugIn.h"

namespace {

constexpr int kMaxChannels = 64;
constexpr int32_t kMaxFrames = 1000000;
constexpr int kMaxBlocks = 3;
// What one input may hold: one block of the largest size and two that cross
// the frame's pieces, no more samples over all channels than a few seconds
// of 64 channels, and no more stream time than the analysis gets through
// in well under the timeout with the sanitizers (it runs 25 to 50 times a
// second of stream time whatever the rate, so low rates cost the most per
// frame).
constexpr int64_t kMaxTotalFrames = 1100000;
constexpr int64_t kMaxTotalSamples = 8000000;
constexpr int64_t kMaxStreamSeconds = 40;

double SpecialDouble(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return std::numeric_limits<double>::denorm_min();
    case 4: return -0.0;
    case 5: return std::numeric_limits<double>::max();
    case 6: return in.ConsumeFloatingPointInRange(0.0, 3.0);
    case 7: {
        // Any bit pattern, signalling NaNs included.
        const uint64_t bits = in.ConsumeIntegral<uint64_t>();
        double value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default: return in.ConsumeFloatingPoint<double>();
    }
}

float SpecialSample(FuzzedDataProvider& in)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: return std::numeric_limits<float>::quiet_NaN();
    case 1: return std::numeric_limits<float>::infinity();
    case 2: return -std::numeric_limits<float>::infinity();
    case 3: return std::numeric_limits<float>::denorm_min();
    case 4: return std::ldexp(in.ConsumeFloatingPointInRange(-1.0f, 1.0f), -127);
    case 5: {
        const uint32_t bits = in.ConsumeIntegral<uint32_t>();
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    default: return in.ConsumeFloatingPointInRange(-1.0f, 1.0f);
    }
}

uint32_t SampleRate(FuzzedDataProvider& in)
{
    static constexpr uint32_t kCommon[] = {8000,  11025, 22050,  44100,  48000,
                                           88200, 96000, 176400, 192000, 384000};
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0: return in.PickValueInArray(kCommon);
    case 1: return in.ConsumeIntegralInRange<uint32_t>(0, 400000);
    default: return in.ConsumeIntegral<uint32_t>();
    }
}

// The stream's samples: a pattern laid over the frames, with a pulse every
// `period` frames so that the analysis finds beats.
struct CSource {
    std::vector<float> pattern;
    int64_t period = 0;
    bool fullCount = true;
    int32_t count = 0;  // returned instead of the frames asked for unless fullCount
    int64_t position = 0;

    float At(int64_t frame, std::size_t channel) const
    {
        if (period > 0 && frame % period < 32)
            return 0.9f;
        return pattern[static_cast<std::size_t>(frame + static_cast<int64_t>(channel)) %
                       pattern.size()];
    }
};

int32_t Supply(uintptr_t data, CadenzBufferDescriptor* buffer)
{
    CSource& source = *reinterpret_cast<CSource*>(data);
    const auto channels = static_cast<std::size_t>(buffer->m_Channels.last - buffer->m_Channels.first);
    for (std::size_t c = 0; c < channels; ++c)
        for (int32_t i = 0; i < buffer->m_nFrames; ++i)
            buffer->m_Channels.first[c][i] = source.At(source.position + i, c);
    source.position += buffer->m_nFrames;
    return source.fullCount ? buffer->m_nFrames : source.count;
}

bool SameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CPlugIn& plugIn = CPlugIn::Get();
    FuzzedDataProvider in(data, size);

    CadenzSettings* settings = nullptr;
    FUZZ_CHECK(plugIn.Initialize(nullptr, nullptr, nullptr, &settings) == 1);
    settings->ClickVolume = SpecialDouble(in);
    settings->Quality = SpecialDouble(in);
    // Any other mode plays the named file; the name stays empty.
    settings->Mode = in.ConsumeBool() ? 0 : in.ConsumeIntegral<int32_t>();
    settings->Preset = in.ConsumeIntegral<int32_t>();
    settings->PresetUse = in.ConsumeBool() ? in.ConsumeIntegralInRange(-1, 50)
                                           : in.ConsumeIntegral<int32_t>();
    settings->FreqModulation = in.ConsumeIntegral<int32_t>();
    settings->NotStereo = in.ConsumeIntegral<int32_t>();

    CadenzStreamInfo format{};
    format.wFormatTag = in.ConsumeIntegral<uint16_t>();
    format.nChannels = in.ConsumeIntegralInRange<uint16_t>(0, kMaxChannels);
    format.nSamplesPerSec = SampleRate(in);

    CSource source;
    source.period = in.ConsumeBool() ? in.ConsumeIntegralInRange<int64_t>(100, 200000) : 0;
    source.fullCount = in.ConsumeBool();
    source.count = in.ConsumeIntegral<int32_t>();
    const int blocks = in.ConsumeIntegralInRange(1, kMaxBlocks);
    int64_t frameBudget =
        std::min(kMaxTotalFrames, kMaxTotalSamples / std::max<int64_t>(format.nChannels, 1));
    // Below 150 Hz there is no analysis to pay for.
    if (format.nSamplesPerSec >= 150)
        frameBudget = std::min<int64_t>(frameBudget, int64_t{format.nSamplesPerSec} * kMaxStreamSeconds);
    std::vector<int32_t> frames(static_cast<std::size_t>(blocks));
    int64_t total = 0;
    for (int32_t& n : frames) {
        n = in.ConsumeBool() ? in.ConsumeIntegralInRange(0, 20001)
                             : in.ConsumeIntegralInRange(0, kMaxFrames);
        n = static_cast<int32_t>(std::min<int64_t>(n, frameBudget - total));
        total += n;
    }
    source.pattern.resize(in.ConsumeIntegralInRange<std::size_t>(1, 64));
    for (float& x : source.pattern)
        x = SpecialSample(in);

    FUZZ_CHECK(plugIn.SetStreamCallBack(Supply, reinterpret_cast<uintptr_t>(&source), settings) == 1);
    const int32_t opened = plugIn.OpenStream(settings, &format);
    FUZZ_CHECK(opened == 0 || opened == 1);
    const double volume = settings->ClickVolume;
    const bool untouched = opened != 0 || settings->Effect == nullptr ||
                           format.nSamplesPerSec < 150 || volume == 0.0;

    std::vector<std::vector<float>> channels(format.nChannels);
    std::vector<float*> pointers(format.nChannels);
    int64_t start = 0;
    for (int32_t n : frames) {
        for (std::size_t c = 0; c < channels.size(); ++c) {
            channels[c].resize(static_cast<std::size_t>(n));
            for (int32_t i = 0; i < n; ++i)
                channels[c][static_cast<std::size_t>(i)] = source.At(start + i, c);
            pointers[c] = channels[c].data();
        }
        CadenzBufferDescriptor buffer{};
        buffer.m_Channels.first = pointers.data();
        buffer.m_Channels.last = pointers.data() + pointers.size();
        buffer.m_Channels.end = buffer.m_Channels.last;
        buffer.m_nFrames = n;
        source.position = start;
        plugIn.ProcessStream(&buffer, settings);
        if (untouched) {
            for (std::size_t c = 0; c < channels.size(); ++c)
                for (int32_t i = 0; i < n; ++i)
                    FUZZ_CHECK(SameBits(channels[c][static_cast<std::size_t>(i)],
                                        source.At(start + i, c)));
        }
        start += n;
    }
    FUZZ_CHECK(plugIn.CloseStream(settings) == 1);
    FUZZ_CHECK(settings->Effect == nullptr);
    plugIn.Free(settings);
    return 0;
}
