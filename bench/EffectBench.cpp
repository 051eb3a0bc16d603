// Speed of the click effect on 44.1 kHz stereo in blocks of 16 384 frames,
// reported as a real-time factor (audio seconds per CPU second), and the
// heap a stream holds.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "dsp/BandSplitter.h"
#include "dsp/CadenzProcessor.h"
#include "dsp/FilterBank.h"
#include "dsp/FloatControl.h"
#include "dsp/SimdPath.h"

#include "CountingAllocator.h"
#include "BenchStream.h"

namespace {

constexpr int32_t kBlock = 16384;

void Run(CCadenzProcessor& p, Channels& audio)
{
    const std::size_t frames = audio[0].size();
    for (std::size_t first = 0; first < frames; first += kBlock) {
        CBufferDescriptor d;
        for (auto& c : audio)
            d.m_Channels.PushBack(c.data() + first);
        d.m_nFrames = static_cast<int32_t>(std::min<std::size_t>(kBlock, frames - first));
        p.Process(d);
    }
}

void SetRealTimeFactor(benchmark::State& state, double audioSeconds)
{
    state.counters["realtime_x"] =
        benchmark::Counter(audioSeconds * static_cast<double>(state.iterations()),
                           benchmark::Counter::kIsRate);
}

void BM_MusicLike(benchmark::State& state)
{
    const double quality = state.range(0) / 100.0;
    const Channels input = MusicLike(20.0);
    for (auto _ : state) {
        state.PauseTiming();
        auto e = MakeProcessor(quality);
        Channels audio = input;
        state.ResumeTiming();
        Run(*e, audio);
        benchmark::DoNotOptimize(audio[0].data());
    }
    SetRealTimeFactor(state, 20.0);
}
BENCHMARK(BM_MusicLike)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

// Loud audio, then digital silence after it: the filters and resonators
// decay towards denormals, which must not slow the silence down.
void BM_LoudThenSilence(benchmark::State& state)
{
    const bool silencePart = state.range(0) != 0;
    const Channels loud = MusicLike(10.0, 4.0);
    const Channels silence(2, std::vector<float>(10 * kRate, 0.0f));
    for (auto _ : state) {
        state.PauseTiming();
        auto e = MakeProcessor(1.0);
        Channels first = loud, second = silence;
        if (silencePart)
            Run(*e, first);
        state.ResumeTiming();
        Run(*e, silencePart ? second : first);
        benchmark::DoNotOptimize(second[0].data());
    }
    SetRealTimeFactor(state, 10.0);
}
BENCHMARK(BM_LoudThenSilence)->ArgName("silence")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The first stage alone, the mono mix and the four band filters, over 20 s
// interleaved in stretches as the tool's threads take them, on each vector
// path the CPU runs (0 generic, 1 AVX2, 2 AVX-512): audio seconds per second.
void BM_BandSplitter(benchmark::State& state)
{
    const auto path = static_cast<ESimdPath>(state.range(0));
    if (!CpuRuns(path)) {
        state.SkipWithError("the CPU does not run this path");
        return;
    }
    const Channels input = MusicLike(20.0);
    const std::size_t frames = input[0].size();
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = input[0][i];
        interleaved[2 * i + 1] = input[1][i];
    }
    CFloatControl control;
    CBandSplitter split;
    split.Init();
    split.UsePath(path);
    for (auto _ : state) {
        for (std::size_t at = 0; at < frames; at += CBandSplitter::kStretch) {
            const auto run = static_cast<int32_t>(std::min<std::size_t>(CBandSplitter::kStretch, frames - at));
            split.MixInterleaved(interleaved.data() + 2 * at, 2, run);
            split.Split(0, run);
        }
        benchmark::DoNotOptimize(split.Band(3)[0]);
    }
    state.SetLabel(SimdPathName(path));
    SetRealTimeFactor(state, 20.0);
}
BENCHMARK(BM_BandSplitter)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The direct form's scores of one analysis cycle (every band's fourth-power
// sums over its resonators' lines) at Quality 1.0 to 2.0, the lines as 5 s
// of the stream left them: cycles per second.
void BM_CycleSums(benchmark::State& state)
{
    const double quality = state.range(0) / 100.0;
    Channels audio = MusicLike(5.0);
    auto p = MakeProcessor(quality);
    Run(*p, audio);
    CCadenzStages& stages = p->Effect().Stages();
    std::vector<double> raw(static_cast<std::size_t>(stages.m_Cycle.Count()));
    for (auto _ : state) {
        for (CBandAnalyser& band : stages.m_Bands)
            band.FourthPowerSums(raw.data());
        benchmark::DoNotOptimize(raw.data());
    }
    state.counters["cycles"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CycleSums)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);

// One band's resonators in the direct form: the effect's comb bank at
// Quality 2.0 stepped over 20 s of envelope steps (150 a second): steps per
// second.
void BM_CombBankStep(benchmark::State& state)
{
    auto p = MakeProcessor(2.0);
    const CFilterBank& shape = p->Effect().Stages().m_Bands[0].CombBank();
    const int32_t count = shape.Count(), order = shape.Filter(0).Order();
    std::vector<std::vector<double>> den(count, std::vector<double>(order + 1)), num = den;
    std::vector<const double*> a, b;
    for (int32_t i = 0; i < count; ++i) {
        for (int32_t k = 0; k <= order; ++k) {
            den[i][k] = shape.Filter(i).Den(k);
            num[i][k] = shape.Filter(i).Num(k);
        }
        a.push_back(den[i].data());
        b.push_back(num[i].data());
    }
    const Channels input = MusicLike(20.0);
    constexpr int32_t kSteps = 3000;
    for (auto _ : state) {
        state.PauseTiming();
        CFilterBank bank;
        bank.Create(count, order, a.data(), b.data());
        state.ResumeTiming();
        for (int32_t n = 0; n < kSteps; ++n)
            bank.Process(std::fabs(input[0][static_cast<std::size_t>(n) * 294]));
        benchmark::DoNotOptimize(bank.Output(0));
    }
    state.counters["steps"] = benchmark::Counter(kSteps * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CombBankStep)->Unit(benchmark::kMicrosecond);

// Heap held by one stream: everything Init allocates, plus the first block.
void BM_MemoryPerStream(benchmark::State& state)
{
    const double quality = state.range(0) / 100.0;
    Channels audio = MusicLike(16384.0 / kRate);
    std::size_t bytes = 0;
    for (auto _ : state) {
        const std::size_t before = AllocatedBytes();
        auto e = MakeProcessor(quality);
        const std::size_t made = AllocatedBytes();
        CBufferDescriptor d;
        d.m_Channels.PushBack(audio[0].data());
        d.m_Channels.PushBack(audio[1].data());
        d.m_nFrames = kBlock;
        const std::size_t described = AllocatedBytes();
        e->Process(d);
        bytes = (made - before) + (AllocatedBytes() - described);
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_MemoryPerStream)->Arg(100)->Arg(200)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
