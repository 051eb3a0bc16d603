// Counts heap allocations around DoProcess. This executable replaces the
// global allocation functions, so it is kept apart from the other tests.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "EffectHarness.h"

namespace {

long g_nAllocations = 0;
long g_nFrees = 0;
std::size_t g_nBytes = 0;
// The allocation of this number fails; 0: none.
long g_nFailing = 0;

void* Allocate(std::size_t size)
{
    ++g_nAllocations;
    if (g_nAllocations == g_nFailing)
        throw std::bad_alloc();
    g_nBytes += size;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_nAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    ++g_nAllocations;
    return std::malloc(size == 0 ? 1 : size);
}
namespace {

void Free(void* p)
{
    if (p != nullptr)
        ++g_nFrees;
    std::free(p);
}

}  // namespace

void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }

namespace {

using namespace cadenz::test;

TEST(EffectAllocation, NothingAfterTheFirstBlock)
{
    for (double quality : {1.0, 2.0}) {
        for (int32_t modulation : {0, 1}) {
            EffectOptions o;
            o.quality = quality;
            o.modulation = modulation;
            auto e = MakeEffect(o, IndexedClick(2000));
            BeatRecorder beats;
            beats.beats.reserve(1000);
            beats.Attach(*e);
            Signal s = PulseTrain(44100, 12.0, 0.5, 0.25);
            const int32_t block = 16384;
            std::vector<CBufferDescriptor> blocks;
            for (std::size_t first = 0; first < s.Frames(); first += block) {
                CBufferDescriptor& d = blocks.emplace_back();
                for (auto& c : s.channels)
                    d.m_Channels.PushBack(c.data() + first);
                d.m_nFrames = static_cast<int32_t>(std::min<std::size_t>(block, s.Frames() - first));
            }
            e->DoProcess(std::move(blocks[0]));

            const long before = g_nAllocations;
            for (std::size_t k = 1; k < blocks.size(); ++k)
                e->DoProcess(std::move(blocks[k]));
            EXPECT_EQ(g_nAllocations - before, 0) << quality << " " << modulation;
            EXPECT_GT(beats.beats.size(), 10u);  // analysis, beats and clicks all ran
        }
    }
}

// A host that must not allocate while it processes: its own descriptor,
// processed in place, and clicks it owns, lent between blocks.
TEST(EffectAllocation, LendingClicksAndProcessingInPlaceTakeAndFreeNothing)
{
    EffectOptions o;
    o.modulation = 1;
    auto e = MakeEffect(o);
    BeatRecorder beats;
    beats.beats.reserve(1000);
    beats.Attach(*e);
    const std::vector<double> clicks[] = {IndexedClick(2000), IndexedClick(300)};
    Signal s = PulseTrain(44100, 12.0, 0.5, 0.25);
    CBufferDescriptor block;
    for (std::size_t c = 0; c < s.channels.size(); ++c)
        block.m_Channels.PushBack(nullptr);
    const std::size_t frames = 4000;
    const long allocations = g_nAllocations, frees = g_nFrees;
    for (std::size_t first = 0, k = 0; first < s.Frames(); first += frames, ++k) {
        const std::vector<double>& click = clicks[k % 2];
        e->LendClick(click.data(), static_cast<int32_t>(click.size()));
        for (std::size_t c = 0; c < s.channels.size(); ++c)
            block.m_Channels.Data()[c] = s.channels[c].data() + first;
        block.m_nFrames = static_cast<int32_t>(std::min(frames, s.Frames() - first));
        e->ProcessInPlace(block);
    }
    EXPECT_EQ(g_nAllocations - allocations, 0);
    EXPECT_EQ(g_nFrees - frees, 0);
    EXPECT_GT(beats.beats.size(), 10u);  // analysis, beats and clicks all ran
}

// The estimate that refuses costly rates counts what Init really asks for:
// its arrays, which leave out only the objects and lists around them.
TEST(EffectAllocation, AnalysisBytesCoverWhatInitAllocates)
{
    const struct {
        uint32_t rate;
        double quality;
    } cases[] = {{8000, 1.0}, {44100, 2.0}, {384000, 1.0}, {4649, 1.0}, {2309, 2.0}, {150, 1.5}};
    for (const auto& c : cases) {
        EffectOptions o;
        o.rate = c.rate;
        o.quality = c.quality;
        const std::size_t before = g_nBytes;
        auto e = MakeEffect(o);
        const double made = static_cast<double>(g_nBytes - before);
        const double estimate = static_cast<double>(
            e->AnalysisBytes(c.rate, static_cast<uint32_t>(View(*e).EnvelopeRate())));
        const double click = 2000 * sizeof(double);  // Init's silent click
        EXPECT_GE(made - click, estimate) << c.rate;
        EXPECT_LE(made - click, estimate * 1.02) << c.rate;
    }
}

// The counters see allocations and releases at all (otherwise the tests
// above prove nothing).
TEST(EffectAllocation, CounterSeesAllocations)
{
    const long before = g_nAllocations, freed = g_nFrees;
    auto e = MakeEffect({});
    EXPECT_GT(g_nAllocations - before, 10);
    e.reset();
    EXPECT_GT(g_nFrees - freed, 10);
}

// Each allocation of an opening failing in turn: the processor says it is
// out of memory and holds nothing (the sanitizers' leak check sees the rest).
TEST(EffectAllocation, AFailedAllocationOpensNoProcessor)
{
    for (long n = 1;; ++n) {
        CProcessorConfig config = ConfigOf({}, IndexedClick(2000));
        g_nFailing = g_nAllocations + n;
        const CProcessorOpening opening = CCadenzProcessor::Open(std::move(config));
        g_nFailing = 0;
        if (opening.processor != nullptr) {
            EXPECT_GT(n, 10);  // the analysis's arrays, each one failed
            break;
        }
        ASSERT_EQ(opening.reason, EProcessorRefusal::OutOfMemory) << n;
        EXPECT_EQ(opening.Message(), "not enough memory for the beat analysis");
    }
}

}  // namespace
