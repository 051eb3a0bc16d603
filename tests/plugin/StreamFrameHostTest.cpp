// Drives the stream exports through the loaded library with a real
// callback and a small effect, checking how blocks are cut into pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "core/BaseEffect.h"
#include "plugin/HostStream.h"

namespace {

// The tests here play the host of the stream exports. HostCallBack fills each piece with 10 and
// answers a scripted frame count, and CountingEffect then adds 1 in place, so a sample of 11 has
// passed through both exactly once. A streaming test makes a record, registers the callback with
// the address of a Host as its data, and puts an effect in the record before processStream runs.
// The record then owns that effect, and closing the stream or freeing the record destroys it. The
// other tests check the size gate of PlugInInfo and what a copied record shares with its source.
struct Call {
    int32_t frames;
    std::vector<float*> channels;
    // Compared by address: true means the callback got the very block that the test passed in,
    // false a separate descriptor made for a piece.
    bool hostDescriptor;
    uint8_t flag;
    uint32_t reserved;
};

// The callback finds this through its integer data argument, so a Host must outlive every
// processStream call on the record it was registered with.
struct Host {
    CadenzBufferDescriptor* block = nullptr;
    // Scripts the callback's answer from the zero-based piece number and the frames asked for.
    std::function<int32_t(int piece, int32_t frames)> result;
    std::vector<Call> calls;
    uintptr_t seenData = 0;
};

// Writes all the frames asked for, even when the scripted answer is smaller, so the samples show
// what was requested and the result shows what was reported.
int32_t CADENZ_CALL HostCallBack(uintptr_t data, CadenzBufferDescriptor* buffer)
{
    Host& host = *reinterpret_cast<Host*>(data);
    Call call{buffer->m_nFrames, {}, buffer == host.block, buffer->m_bReserved,
              buffer->m_nReserved};
    // The walk stops at last, not at end: the storage may be larger than the list, and the
    // pointers past last are not set.
    for (float** c = buffer->m_Channels.first; c != buffer->m_Channels.last; ++c) {
        call.channels.push_back(*c);
        for (int32_t i = 0; i < buffer->m_nFrames; ++i)
            (*c)[i] = 10.0f;
    }
    // Taken before the call is recorded, so the first piece is number 0.
    const int piece = static_cast<int>(host.calls.size());
    host.calls.push_back(call);
    return host.result(piece, buffer->m_nFrames);
}

// Adds 1 to every sample it is given and remembers each piece's size.
class CountingEffect : public CBaseEffect {
public:
    // The flag must outlive the effect, because the destructor writes through it; null means
    // nobody is watching.
    explicit CountingEffect(bool* destroyed = nullptr) : m_destroyed(destroyed) {}
    ~CountingEffect() override
    {
        if (m_destroyed)
            *m_destroyed = true;
    }
    // The descriptor comes by value, but its channel pointers still lead to the host's samples, so
    // the addition is seen by the caller.
    int32_t DoProcess(CBufferDescriptor buffer) override
    {
        m_frames.push_back(buffer.m_nFrames);
        for (std::size_t c = 0; c < buffer.Channels(); ++c)
            for (int32_t i = 0; i < buffer.m_nFrames; ++i)
                buffer.Channel(c)[i] += 1.0f;
        return 1;
    }
    std::vector<int32_t> m_frames;
    bool* m_destroyed;
};

class StreamExports : public cadenz::test::HostStreamTest {
protected:
    // A record made by the module, from a zeroed template.
    CadenzSettings* NewRecord()
    {
        CadenzSettings blank;
        // memset clears padding as well as fields, which matters because records are compared with
        // memcmp below.
        std::memset(&blank, 0, sizeof(blank));
        CadenzSettings* record = nullptr;
        EXPECT_EQ(copySettings(&record, &blank), 1);
        // The caller owns the record and gives it back with freeSettings.
        return record;
    }
};

struct CutCase {
    const char* name;
    int32_t frames;
    int channels;
    std::function<int32_t(int piece, int32_t frames)> result;
    std::vector<int32_t> expectedPieces;  // frames of each callback call
    int32_t expectedResult;
};

int32_t Full(int, int32_t frames) { return frames; }

TEST_F(StreamExports, BlocksAreCutIntoPiecesOfAtMost16384Frames)
{
    // An answer shorter than the piece ends the block: with 40000 frames, 16384 and then 1000 give
    // 17384 and no third call. An answer above the piece is cut to it: 5000 for a rest of 3616
    // still totals 20000. Inside a cut block -1 stands for a full piece, so 16384 + 16384 + 7232
    // gives 40000, while an uncut block hands the -1 straight back.
    const std::vector<CutCase> cases = {
        {"empty block", 0, 2, Full, {0}, 0},
        {"exactly one piece", 16384, 2, Full, {16384}, 16384},
        {"one frame over", 16385, 2, Full, {16384, 1}, 16385},
        {"two full pieces, no empty rest", 32768, 2, Full, {16384, 16384}, 32768},
        {"short second piece ends the block", 40000, 2,
         [](int piece, int32_t) { return piece == 0 ? 16384 : 1000; }, {16384, 16384}, 17384},
        {"short first piece", 40000, 1, [](int, int32_t) { return 100; }, {16384}, 100},
        {"short rest", 20000, 2, [](int piece, int32_t f) { return piece == 0 ? f : 10; },
         {16384, 3616}, 16394},
        {"oversized rest counts as full", 20000, 2,
         [](int piece, int32_t f) { return piece == 0 ? f : 5000; }, {16384, 3616}, 20000},
        {"-1 inside pieces counts as full", 40000, 2, [](int, int32_t) { return -1; },
         {16384, 16384, 7232}, 40000},
        {"-1 in a single block is returned", 1000, 2, [](int, int32_t) { return -1; }, {1000},
         -1},
        {"no channels", 100, 0, Full, {100}, 100},
        {"no channels, cut", 20000, 0, Full, {16384, 3616}, 20000},
        {"six channels", 16400, 6, Full, {16384, 16}, 16400},
    };

    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.name);
        // One sample more than the block holds; it stays 0 unless something writes past the end.
        std::vector<std::vector<float>> samples(c.channels, std::vector<float>(c.frames + 1, 0.0f));
        std::vector<float*> pointers;
        for (auto& ch : samples)
            pointers.push_back(ch.data());
        // Storage larger than the list, as a host's growable array may be.
        pointers.reserve(pointers.size() + 4);
        CadenzBufferDescriptor block;
        block.m_bReserved = 0x5A;
        // Set only after reserve, which may move the storage and leave earlier pointers dangling.
        block.m_Channels.first = pointers.data();
        block.m_Channels.last = pointers.data() + pointers.size();
        block.m_Channels.end = pointers.data() + pointers.capacity();
        block.m_nFrames = c.frames;
        // A value no case expects, so the check below proves that the call wrote the field, even
        // for a result of 0.
        block.m_nFramesDone = 12345;
        block.m_nReserved = 0x77;

        Host host;
        host.block = &block;
        host.result = c.result;
        CadenzSettings* record = NewRecord();
        // The raw pointer stays valid only until closeStream, which destroys the effect; m_frames
        // has to be read before that.
        auto* effect = new CountingEffect;
        record->Effect = static_cast<CBaseEffect*>(effect);
        ASSERT_EQ(setStreamCallBack(HostCallBack, reinterpret_cast<uintptr_t>(&host), record), 1);

        const int32_t result = processStream(&block, record);
        EXPECT_EQ(result, c.expectedResult);
        // The count in the descriptor equals the return value in every case, the -1 of a single
        // block included.
        EXPECT_EQ(block.m_nFramesDone, c.expectedResult);
        EXPECT_EQ(block.m_bReserved, 0x5A);
        EXPECT_EQ(block.m_nReserved, 0x77u);
        EXPECT_EQ(block.m_nFrames, c.frames);

        // Must stop the test on a mismatch, since the loop indexes expectedPieces by call number.
        ASSERT_EQ(host.calls.size(), c.expectedPieces.size());
        // A block of exactly 16384 frames is still passed on uncut, in the host's own descriptor.
        const bool single = c.frames <= 16384;
        for (std::size_t i = 0; i < host.calls.size(); ++i) {
            SCOPED_TRACE(i);
            const Call& call = host.calls[i];
            EXPECT_EQ(call.frames, c.expectedPieces[i]);
            EXPECT_EQ(call.hostDescriptor, single);
            // An uncut block carries the host's own 0x5A and 0x77, so zeros are expected only in
            // the descriptors made for pieces.
            if (!single) {
                EXPECT_EQ(call.flag, 0);
                EXPECT_EQ(call.reserved, 0u);
            }
            ASSERT_EQ(call.channels.size(), static_cast<std::size_t>(c.channels));
            // Piece i starts i * 16384 samples into each channel, so the third piece of 40000
            // frames starts at 32768. This holds for every piece because a short one is never
            // followed by another.
            for (int ch = 0; ch < c.channels; ++ch)
                EXPECT_EQ(call.channels[ch], pointers[ch] + i * 16384);
        }
        // The effect saw every piece that was fetched, and worked in place.
        EXPECT_EQ(effect->m_frames, c.expectedPieces);
        for (int ch = 0; ch < c.channels; ++ch) {
            // Sums the frames requested, not those reported: with a short first piece of 100, all
            // 16384 samples are still 11.
            int32_t processed = 0;
            for (int32_t f : c.expectedPieces)
                processed += f;
            for (int32_t i = 0; i < processed; ++i)
                ASSERT_EQ(samples[ch][i], 11.0f) << "frame " << i;
            EXPECT_EQ(samples[ch][c.frames], 0.0f);
        }
        EXPECT_EQ(closeStream(record), 1);
        // The pointer is cleared on closing, so freeing the record next does not destroy the
        // effect a second time.
        EXPECT_EQ(record->Effect, nullptr);
        freeSettings(record);
    }
}

TEST_F(StreamExports, PlugInInfoFillsOnlyARecordOfTheRightSize)
{
    auto plugInInfo = lib.Get<PlugInInfoFn>("PlugInInfo");
    for (uint32_t size : {0u, 28u, 23u, 0xFFFFFFFFu}) {
        // A listed size that is the right one in this build would succeed, so it is passed over.
        if (size == CADENZ_PLUGININFO_SIZE)
            continue;
        CadenzPlugInInfo info;
        std::memset(&info, 0xEE, sizeof(info));
        info.cbSize = size;
        EXPECT_EQ(plugInInfo(&info), 0) << size;
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&info);
        // Starts behind the four bytes of cbSize, which the test set itself; the rest must keep
        // the 0xEE fill.
        for (std::size_t i = 4; i < sizeof(info); ++i)
            ASSERT_EQ(bytes[i], 0xEE) << "size " << size << " byte " << i;
    }

    CadenzPlugInInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    info.cbSize = CADENZ_PLUGININFO_SIZE;
    // Has to stop on failure: the name pointers would still be 0xEE filler, and the checks below
    // read through them.
    ASSERT_EQ(plugInInfo(&info), 1);
    EXPECT_EQ(info.cbSize, static_cast<uint32_t>(CADENZ_PLUGININFO_SIZE));
    EXPECT_EQ(info.dwReserved, 0u);
    EXPECT_EQ(info.dwVersion, 0x50000u);
    EXPECT_EQ(info.dwKind, 2u);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.pszName)), u"Cadenz");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(info.pszVendor)), u"Quorvel Corp.");
}

TEST_F(StreamExports, CopyOfAStreamingRecordHasNoEffectButKeepsTheCallBack)
{
    CadenzSettings* source = NewRecord();
    source->ClickVolume = 0.25;
    source->Mode = 1;
    source->NotStereo = 1;
    source->ClickFileName[0] = 'x';
    Host host;
    setStreamCallBack(HostCallBack, reinterpret_cast<uintptr_t>(&host), source);
    bool destroyed = false;
    source->Effect = static_cast<CBaseEffect*>(new CountingEffect(&destroyed));

    CadenzSettings* copy = nullptr;
    ASSERT_EQ(copySettings(&copy, source), 1);
    ASSERT_NE(copy, source);
    // An effect has one owner. If both records held it, closing each would destroy it twice.
    EXPECT_EQ(copy->Effect, nullptr);
    EXPECT_EQ(copy->StreamCallBack, source->StreamCallBack);
    EXPECT_EQ(copy->StreamCallBackData, reinterpret_cast<uintptr_t>(&host));
    EXPECT_EQ(copy->NotStereo, 1);
    // Compares the whole record with Effect as the one allowed difference, which also covers
    // fields not checked singly, such as ClickFileName.
    CadenzSettings expected = *source;
    expected.Effect = nullptr;
    EXPECT_EQ(std::memcmp(copy, &expected, sizeof(expected)), 0);

    EXPECT_EQ(closeStream(source), 1);
    EXPECT_TRUE(destroyed);
    // Closing the source ends its effect but leaves the copy's callback and values usable.
    EXPECT_EQ(copy->StreamCallBack, source->StreamCallBack);
    EXPECT_EQ(copy->ClickVolume, 0.25);

    // Closing a record without an effect changes nothing.
    CadenzSettings before = *copy;
    EXPECT_EQ(closeStream(copy), 1);
    EXPECT_EQ(std::memcmp(copy, &before, sizeof(before)), 0);
    freeSettings(copy);
    freeSettings(source);
}

TEST_F(StreamExports, FreeOnAStreamingRecordDestroysItsEffect)
{
    CadenzSettings* record = NewRecord();
    // The flag is a local of the test because the effect cannot be asked once it is gone.
    bool destroyed = false;
    record->Effect = static_cast<CBaseEffect*>(new CountingEffect(&destroyed));
    // Frees without closeStream first, so freeing alone has to release the effect.
    freeSettings(record);
    EXPECT_TRUE(destroyed);
}

}  // namespace
