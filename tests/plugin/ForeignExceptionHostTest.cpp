// No C++ exception leaves the module: drives a test build whose profile
// calls and beat observer throw exceptions of kinds the module does not
// know, and checks that the exports return their failure values and leave
// the host's state as it was.
#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/HostLibrary.h"

namespace {

#ifdef _WIN32
const char* const kThrowingModule = "cadenz_throwing.dll";
#else
const char* const kThrowingModule = CADENZ_THROWING_MODULE;
#endif

using OpenStreamThrowingOnBeatFn = OpenStreamFn;

// Two bursts a second of a decaying 880 Hz tone: beats the analysis finds.
class PulseSource {
public:
    static constexpr uint32_t kRate = 44100;

    static int32_t CADENZ_CALL CallBack(uintptr_t data, CadenzBufferDescriptor* buffer)
    {
        auto& self = *reinterpret_cast<PulseSource*>(data);
        for (int32_t i = 0; i < buffer->m_nFrames; ++i) {
            const uint32_t at = (self.m_nFrame + i) % (kRate / 2);
            const double t = static_cast<double>(at) / kRate;
            const auto v = static_cast<float>(0.8 * std::exp(-t * 40.0) * std::sin(t * 880.0 * 6.283185307179586));
            for (float** c = buffer->m_Channels.first; c != buffer->m_Channels.last; ++c)
                (*c)[i] = v;
        }
        self.m_nFrame += static_cast<uint32_t>(buffer->m_nFrames);
        return buffer->m_nFrames;
    }

private:
    uint32_t m_nFrame = 0;
};

class ForeignExceptions : public ::testing::Test {
protected:
    HostLibrary lib{kThrowingModule};
};

TEST_F(ForeignExceptions, ABeatObserverThatThrowsEndsTheBlockWithNoFramesAndTheStreamCloses)
{
    auto initialize = lib.Get<InitializeFn>("Initialize");
    auto setStreamCallBack = lib.Get<SetStreamCallBackFn>("SetStreamCallBack");
    auto openStream = lib.Get<OpenStreamThrowingOnBeatFn>("OpenStreamThrowingOnBeat");
    auto processStream = lib.Get<ProcessStreamFn>("ProcessStream");
    auto closeStream = lib.Get<CloseStreamFn>("CloseStream");
    auto freeSettings = lib.Get<FreeFn>("Free");

    CadenzSettings* record = nullptr;
    ASSERT_EQ(initialize(nullptr, nullptr, nullptr, &record), 1);
    PulseSource source;
    ASSERT_EQ(setStreamCallBack(&PulseSource::CallBack, reinterpret_cast<uintptr_t>(&source), record), 1);
    const CadenzStreamInfo format{1, 2, PulseSource::kRate};
    ASSERT_EQ(openStream(record, &format), 0);

    constexpr int32_t kBlock = 4096;
    std::vector<std::vector<float>> arrays(2, std::vector<float>(kBlock));
    std::vector<float*> pointers = {arrays[0].data(), arrays[1].data()};
    const unsigned hostMode = _mm_getcsr();
    int blocks = 0;
    int32_t result = kBlock;
    // The first beat falls due within a few seconds; 30 are plenty.
    for (; blocks < static_cast<int>(30 * PulseSource::kRate / kBlock) && result == kBlock; ++blocks) {
        CadenzBufferDescriptor block{};
        block.m_Channels.first = pointers.data();
        block.m_Channels.last = block.m_Channels.end = pointers.data() + pointers.size();
        block.m_nFrames = kBlock;
        result = processStream(&block, record);
    }
    EXPECT_EQ(result, 0) << "no beat in " << blocks << " blocks";
    EXPECT_GT(blocks, 1);
    // The analysis's floating-point mode went with the exception.
    EXPECT_EQ(_mm_getcsr(), hostMode);
    EXPECT_EQ(closeStream(record), 1);
    EXPECT_EQ(record->Effect, nullptr);
    freeSettings(record);
}

TEST_F(ForeignExceptions, AProfileBackEndThatThrowsMakesEveryProfileExportFail)
{
    auto initialize = lib.Get<InitializeFn>("Initialize");
    auto loadPreset = lib.Get<InitializeFn>("LoadPreset");
    auto savePreset = lib.Get<SavePresetFn>("SavePreset");
    auto freeSettings = lib.Get<FreeFn>("Free");
    const std::basic_string<CadenzChar> path = {'p', '.', 'i', 'n', 'i'};
    const std::basic_string<CadenzChar> section = {'S'};

    // Without a back end the module works as always.
    CadenzSettings* defaults = nullptr;
    ASSERT_EQ(initialize(nullptr, nullptr, nullptr, &defaults), 1);
    ASSERT_NE(defaults, nullptr);

    for (auto load : {initialize, loadPreset}) {
        auto* record = reinterpret_cast<CadenzSettings*>(defaults);  // overwritten
        EXPECT_EQ(load(path.c_str(), section.c_str(), nullptr, &record), 0);
        EXPECT_EQ(record, nullptr);
    }
    EXPECT_EQ(savePreset(path.c_str(), section.c_str(), nullptr, defaults), 0);
    EXPECT_EQ(savePreset(nullptr, nullptr, nullptr, defaults), 1);
    freeSettings(defaults);
}

}  // namespace
