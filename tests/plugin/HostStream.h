// The exports a host runs streams with, looked up in the loaded library, and
// the host's block loop over them.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "support/HostLibrary.h"

namespace cadenz::test {

class HostStreamTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        copySettings = lib.Get<CopySettingsFn>("CopySettings");
        freeSettings = lib.Get<FreeFn>("Free");
        setStreamCallBack = lib.Get<SetStreamCallBackFn>("SetStreamCallBack");
        openStream = lib.Get<OpenStreamFn>("OpenStream");
        processStream = lib.Get<ProcessStreamFn>("ProcessStream");
        closeStream = lib.Get<CloseStreamFn>("CloseStream");
    }

    // Sets the callback, then hands ProcessStream blocks of `block` frames
    // until one comes back short; returns every frame handed back, one
    // array per channel.
    std::vector<std::vector<float>> RunStream(CadenzSettings* record, CadenzStreamCallBack callBack,
                                              uintptr_t data, std::size_t channels, int32_t block)
    {
        EXPECT_EQ(setStreamCallBack(callBack, data, record), 1);
        std::vector<std::vector<float>> out(channels);
        std::vector<std::vector<float>> arrays(channels, std::vector<float>(block));
        std::vector<float*> pointers;
        for (auto& a : arrays)
            pointers.push_back(a.data());
        for (;;) {
            CadenzBufferDescriptor d{};
            d.m_Channels.first = pointers.data();
            d.m_Channels.last = d.m_Channels.end = pointers.data() + pointers.size();
            d.m_nFrames = block;
            const int32_t got = processStream(&d, record);
            if (got < 0 || got > block) {
                ADD_FAILURE() << "ProcessStream returned " << got;
                break;
            }
            for (std::size_t c = 0; c < channels; ++c)
                out[c].insert(out[c].end(), arrays[c].begin(), arrays[c].begin() + got);
            if (got < block)
                break;
        }
        return out;
    }

    HostLibrary lib;
    CopySettingsFn copySettings{};
    FreeFn freeSettings{};
    SetStreamCallBackFn setStreamCallBack{};
    OpenStreamFn openStream{};
    ProcessStreamFn processStream{};
    CloseStreamFn closeStream{};
};

}  // namespace cadenz::test
