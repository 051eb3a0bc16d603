// A streaming schedule's set-up that runs out of memory part way: the
// effect is left as it was, to run in its own form. This executable
// replaces the global allocation functions, so it is kept apart.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "StreamRuns.h"

namespace {

long g_nAllocations = 0;
// The allocation of this number fails; 0: none.
long g_nFailing = 0;

void* Allocate(std::size_t size)
{
    if (++g_nAllocations == g_nFailing)
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace cadenz::test;

// Each allocation of the inline schedule's set-up fails in turn, until the
// set-up goes through: every failure leaves an effect that still has its
// streaming form to offer and runs on its own to the bits of a fresh one.
TEST(InlineAllocation, ASetUpOutOfMemoryLeavesTheEffectAsItWas)
{
    const Signal input = Groove(44100, 2, 4.0);
    EffectOptions o;
    o.quality = 1.5;
    const Output expected = OneThread(input, o);
    ASSERT_GT(expected.beats.size(), 2u);
    long failed = 0;
    for (long n = 1;; ++n) {
        Beats beats;
        auto effect = Open(o, beats);
        bool built = false;
        g_nAllocations = 0;
        g_nFailing = n;
        try {
            CInlineEffect inlined(*effect, 2, [](const float*, int32_t) {});
            built = true;
        } catch (const std::bad_alloc&) {
        }
        g_nFailing = 0;
        if (built)
            break;
        ++failed;
        SCOPED_TRACE("allocation " + std::to_string(n) + " failed");
        ASSERT_TRUE(CInlineEffect::Supports(*effect));
        ExpectSameBits(expected, OnItsOwn(*effect, beats, input), "on its own after the failed set-up");
    }
    EXPECT_GT(failed, 4) << "the set-up's allocations: its ring, records, histories";
}

}  // namespace
