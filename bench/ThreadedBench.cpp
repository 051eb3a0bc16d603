// Speed of the command-line tool's threaded and inline effects on 44.1 kHz
// stereo fed in blocks of 16 384 frames, no file reading or writing: audio
// seconds per wall-clock second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "dsp/CombHistory.h"
#include "dsp/FilterBank.h"
#include "dsp/MeterChains.h"
#include "dsp/SimdPath.h"
#include "engine/InlineEffect.h"
#include "engine/ParallelEffect.h"
#include "engine/StageWork.h"

#include "BenchStream.h"

namespace {

// 20 s of music through a schedule of the tool's stages (CParallelEffect
// or CInlineEffect), pushed 16 384 frames at a time.
template <class Schedule>
void RunMusicLike(benchmark::State& state)
{
    const double quality = state.range(0) / 100.0;
    const Channels input = MusicLike(20.0);
    const std::size_t frames = input[0].size();
    std::vector<float> interleaved(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = input[0][i];
        interleaved[2 * i + 1] = input[1][i];
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto e = MakeProcessor(quality);
        state.ResumeTiming();
        float last = 0.0f;
        Schedule schedule(e->Effect(), 2, [&](const float* x, int32_t n) { last = x[2 * n - 1]; });
        for (std::size_t first = 0; first < frames; first += 16384)
            schedule.Push(interleaved.data() + 2 * first,
                          static_cast<int32_t>(std::min<std::size_t>(16384, frames - first)));
        schedule.Finish();
        benchmark::DoNotOptimize(last);
    }
    state.counters["realtime_x"] =
        benchmark::Counter(20.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ThreadedMusicLike(benchmark::State& state)
{
    RunMusicLike<CParallelEffect>(state);
}
BENCHMARK(BM_ThreadedMusicLike)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same stages inline, on the benchmark's thread alone: its CPU time is
// its wall time.
void BM_InlineMusicLike(benchmark::State& state)
{
    RunMusicLike<CInlineEffect>(state);
}
BENCHMARK(BM_InlineMusicLike)->Arg(100)->Arg(150)->Arg(200)->Unit(benchmark::kMillisecond);

// The lowest band's meter chains (a window of 13 230 steps every 294, the
// most sums under way of all bands) over 20 s of one channel, on each vector
// path the CPU runs (0 generic, 1 AVX2, 2 AVX-512): audio seconds per
// second on one thread.
void BM_MeterChains(benchmark::State& state)
{
    const auto path = static_cast<ESimdPath>(state.range(0));
    if (!CpuRuns(path)) {
        state.SkipWithError("the CPU does not run this path");
        return;
    }
    const Channels input = MusicLike(20.0);
    const std::vector<double> x(input[0].begin(), input[0].end());
    std::vector<double> values;
    for (auto _ : state) {
        CMeterChains chains;
        chains.Init(13230, 294);
        chains.UsePath(path);
        for (std::size_t first = 0; first < x.size(); first += 8192)
            chains.Store(x.data() + first, static_cast<int32_t>(std::min<std::size_t>(8192, x.size() - first)), values);
        benchmark::DoNotOptimize(values.data());
        values.clear();
    }
    state.SetLabel(SimdPathName(path));
    state.counters["realtime_x"] =
        benchmark::Counter(20.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
// One band's resonators in the streaming form: 199 combs of lags 20 to 218
// steps, the effect's count at Quality 2.0, stepped 20 s of envelope steps
// (150 a second) into a ring of 4 096 rows: steps per second.
void BM_CombHistoryStep(benchmark::State& state)
{
    constexpr int32_t kCount = 199, kFirstLag = 20, kSteps = 3000;
    const int32_t order = kFirstLag + kCount;
    std::vector<std::vector<double>> a(kCount, std::vector<double>(order + 1, 0.0));
    std::vector<std::vector<double>> b = a;
    std::vector<const double*> den, num;
    std::vector<int32_t> scoreLength;
    for (int32_t i = 0; i < kCount; ++i) {
        const int32_t lag = kFirstLag + i;
        const double alpha = std::pow(0.5, (lag + 1) / 300.0);
        a[i][0] = 1;
        b[i][0] = std::sqrt(1 - alpha * alpha);
        a[i][lag + 1] = -alpha;
        den.push_back(a[i].data());
        num.push_back(b[i].data());
        scoreLength.push_back(lag);
    }
    CFilterBank bank;
    bank.Create(kCount, order, den.data(), num.data());
    const Channels input = MusicLike(20.0);
    for (auto _ : state) {
        CCombHistory history;
        history.Init(bank, scoreLength.data(), 4096);
        for (int32_t n = 0; n < kSteps; ++n)
            history.Step(std::fabs(input[0][static_cast<std::size_t>(n) * 294]));
        benchmark::DoNotOptimize(history.LineAt(0, history.Steps(), 0));
    }
    state.SetLabel(SimdPathName(ChosenSimdPath()));  // CADENZ_SIMD picks another
    state.counters["steps"] = benchmark::Counter(kSteps * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CombHistoryStep)->Unit(benchmark::kMicrosecond);

// One band's score sums at a cycle, as the effect has them at 44.1 kHz and
// Quality 2.0: 200 combs of periods 0.33 s to 1.3 s, spaced evenly in log
// period, at 175 envelope steps a second (lags 57 to 227), the last unfed.
// Argument: the vector path (0 generic, 1 AVX2, 2 AVX-512). Cycles a second.
void BM_CombHistorySums(benchmark::State& state)
{
    const auto path = static_cast<ESimdPath>(state.range(0));
    if (!CpuRuns(path)) {
        state.SkipWithError("this CPU does not run the path");
        return;
    }
    constexpr int32_t kCount = 200;
    constexpr double kRate = 175.0, kMin = 0.33, kMax = 1.3;
    std::vector<int32_t> lags(kCount), scoreLength(kCount);
    for (int32_t i = 0; i < kCount; ++i) {
        const double period = std::exp(std::log(kMin) + (std::log(kMax) - std::log(kMin)) * i / kCount);
        lags[i] = static_cast<int32_t>(std::floor(kRate * period + 0.001));
        scoreLength[i] = static_cast<int32_t>(std::floor(kRate * period));
    }
    const int32_t order = lags.back();
    std::vector<std::vector<double>> a(kCount, std::vector<double>(order + 1, 0.0));
    std::vector<std::vector<double>> b = a;
    std::vector<const double*> den, num;
    for (int32_t i = 0; i < kCount; ++i) {
        const double alpha = std::pow(0.5, (lags[i] + 1) / 350.0);
        a[i][0] = 1;
        b[i][0] = std::sqrt(1 - alpha * alpha);
        if (lags[i] + 1 <= order)
            a[i][lags[i] + 1] = -alpha;
        den.push_back(a[i].data());
        num.push_back(b[i].data());
    }
    CFilterBank bank;
    bank.Create(kCount, order, den.data(), num.data());
    CCombHistory history;
    history.Init(bank, scoreLength.data(), 512);
    history.UsePath(path);
    const Channels input = MusicLike(10.0);
    // Lines full of music before the sums are timed.
    for (int32_t n = 0; n < 1000; ++n)
        history.Step(std::fabs(input[0][static_cast<std::size_t>(n) * 252]));
    std::vector<double> raw(kCount);
    int32_t n = 0;
    for (auto _ : state) {
        history.FourthPowerSums(raw.data());
        benchmark::DoNotOptimize(raw.data());
        state.PauseTiming();
        for (int k = 0; k < 4; ++k, n = (n + 1) % 1500)
            history.Step(std::fabs(input[0][static_cast<std::size_t>(n) * 252]));
        state.ResumeTiming();
    }
    state.SetLabel(SimdPathName(path));
}
BENCHMARK(BM_CombHistorySums)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_MeterChains)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The split stage's work on one chunk of stereo into the chunk's four band
// arrays: 0 splits each stretch into the splitter's scratch and copies it
// out, 1 has the splitter write each stretch into the arrays.
void BM_SplitChunk(benchmark::State& state)
{
    constexpr int32_t kFrames = CParallelEffect::kChunkFrames;
    std::vector<float> audio(static_cast<std::size_t>(kFrames) * 2);
    for (std::size_t i = 0; i < audio.size(); ++i)
        audio[i] = static_cast<float>(std::sin(0.001 * static_cast<double>(i * i % 100003)));
    std::vector<double> bands[CBandSplitter::kBands];
    double* out[CBandSplitter::kBands];
    for (int k = 0; k < CBandSplitter::kBands; ++k) {
        bands[k].resize(kFrames);
        out[k] = bands[k].data();
    }
    CBandSplitter split;
    split.Init();
    for (auto _ : state) {
        if (state.range(0) == 0)
            SplitStretches(split, audio.data(), 2, kFrames, [&](int32_t at, int32_t run) {
                for (int k = 0; k < CBandSplitter::kBands; ++k)
                    std::copy_n(split.Band(k), run, out[k] + at);
            });
        else
            SplitStretchesInto(split, audio.data(), 2, kFrames, out);
        benchmark::DoNotOptimize(bands[3].data());
        benchmark::ClobberMemory();
    }
    split.Free();
}
BENCHMARK(BM_SplitChunk)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
