/*
 * Checks who owns the sample arrays when descriptors are passed around, and how effects use them.
 * A copied descriptor has its own channel list but points at the same samples, which is what lets
 * an effect receive its buffer by value and still change the caller's audio. The effect tests
 * build on this by chaining two effects over a single sample.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/AllocatedBuffer.h"
#include "core/BaseEffect.h"
#include "core/BufferDescriptor.h"

namespace {

TEST(BufferDescriptor, CopySharesArraysButNotTheList)
{
    float a[4] = {}, b[4] = {};
    CBufferDescriptor original;
    original.m_bReserved = 1;
    original.m_nFrames = 4;
    original.m_nFramesDone = 2;
    original.m_nReserved = 9;
    original.m_Channels.PushBack(a);
    original.m_Channels.PushBack(b);

    CBufferDescriptor copy(original);
    EXPECT_EQ(copy.m_bReserved, 1);
    EXPECT_EQ(copy.m_nFrames, 4);
    EXPECT_EQ(copy.m_nFramesDone, 2);
    EXPECT_EQ(copy.m_nReserved, 9u);
    ASSERT_EQ(copy.Channels(), 2u);
    EXPECT_EQ(copy.Channel(0), a);
    EXPECT_EQ(copy.Channel(1), b);
    EXPECT_NE(copy.m_Channels.Data(), original.m_Channels.Data());
}

TEST(BufferDescriptor, AnAllocatedBufferOwnsItsArrays)
{
    CAllocatedBuffer owner;
    // The reference is taken before Allocate and used after each later call, so the owner has to
    // keep updating this one descriptor.
    CBufferDescriptor& d = owner.Descriptor();
    owner.Allocate(2, 3);
    ASSERT_EQ(d.Channels(), 2u);
    EXPECT_EQ(d.m_nFrames, 3);
    EXPECT_EQ(d.m_nFramesDone, 0);
    d.Channel(1)[2] = 5.0f;
    // Set to a nonzero value so that the check after Clear proves a reset.
    d.m_bReserved = 7;
    owner.Allocate(1, 1);  // re-allocating releases the previous arrays
    EXPECT_EQ(d.Channels(), 1u);
    EXPECT_EQ(d.m_nFrames, 1);
    owner.Clear();
    EXPECT_EQ(d.Channels(), 0u);
    EXPECT_EQ(d.m_nFrames, 0);
    EXPECT_EQ(d.m_bReserved, 0);
}

struct Recorder : CBaseEffect {
    Recorder(std::vector<int>& log, int id, int32_t result) : m_log(log), m_id(id), m_result(result) {}
    int32_t DoProcess(CBufferDescriptor buffer) override
    {
        m_log.push_back(m_id);
        buffer.Channel(0)[0] *= 2.0f;
        return m_result;
    }
    std::vector<int>& m_log;
    int m_id;
    int32_t m_result;
};

// Each effect doubles the sample, so 3 becomes 12 whatever the order; only the log shows that
// upstream ran first. Its result of 0 neither stops the chain nor reaches the caller.
TEST(BaseEffect, ProcessRunsTheUpstreamEffectFirstInPlace)
{
    std::vector<int> log;
    Recorder upstream(log, 1, 0);
    Recorder effect(log, 2, 7);
    effect.SetInput(&upstream);
    float sample = 3.0f;
    CBufferDescriptor d;
    d.m_nFrames = 1;
    d.m_Channels.PushBack(&sample);
    EXPECT_EQ(effect.Process(d), 1);  // any nonzero result becomes 1
    EXPECT_EQ(log, (std::vector<int>{1, 2}));
    EXPECT_EQ(sample, 12.0f);

    Recorder failing(log, 3, 0);
    EXPECT_EQ(failing.Process(d), 0);
}

TEST(BaseEffect, InitStoresRateAndChannelsAndDoProcessReturnsOne)
{
    CBaseEffect effect;
    EXPECT_EQ(effect.m_pInput, nullptr);
    CadenzStreamInfo info{1, 6, 48000};
    effect.Init(info);
    EXPECT_EQ(effect.m_nSampleRate, 48000u);
    EXPECT_EQ(effect.m_nChannels, 6u);
    EXPECT_EQ(effect.DoProcess(CBufferDescriptor()), 1);
}

}  // namespace
