// Speed of the tool's audio out apart from the analysis, on 20 s of 44.1 kHz
// stereo in the tool's blocks: 16-bit samples packed by the tool against
// libsndfile's clipping writer (both into a sink that keeps nothing), read
// back by each from memory, and the clipping guard's held mix written and
// read back through its file. Audio seconds per second of CPU.
#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/cadenz/audio/HeldMix.h"
#include "tools/cadenz/audio/PcmPacking.h"

namespace {

constexpr double kSeconds = 20.0;
// The mix has 20 × 44,100 = 882,000 frames, which is 1,764,000 interleaved samples, so in blocks
// of 16,384 frames it makes 53 full blocks and a last one of 13,648 frames.
constexpr int kRate = 44100;
constexpr int64_t kBlockFrames = 16384;

// 16-bit music with a click's sums every half second, as the mix comes.
std::vector<float> Mix()
{
    const auto frames = static_cast<std::size_t>(kSeconds * kRate);
    std::vector<float> x(2 * frames);
    uint32_t state = 1;
    for (std::size_t i = 0; i < x.size(); ++i) {
        // Unsigned arithmetic wraps modulo 2^32, and the fixed start value gives every benchmark
        // here the same samples, so their rates can be compared.
        state = state * 1664525u + 1013904223u;
        // The division by 4 is done on integers, so the values stay on the 16-bit grid within a
        // quarter of full scale: 32767 / 4 = 8191, then 8191 / 32768 is just under 0.25.
        x[i] = static_cast<float>(static_cast<int16_t>(state >> 16) / 4) / 32768.0f;
        // i / 2 is the frame, so both channels of the first 2,205 frames (50 ms) of each half
        // second are raised. The offset is about 1,092.27 steps of 16 bits, which takes those
        // samples off the grid, and the peak stays near 0.283, short of clipping.
        if ((i / 2) % 22050 < 2205)
            x[i] += 0.1f / 3.0f;
    }
    return x;
}

// libsndfile's I/O on memory: writes are counted and dropped, reads come
// from `data`.
struct Memory {
    std::string data;
    sf_count_t at = 0;
    sf_count_t written = 0;
    // Length is the size of `data` alone, so it stays 0 for a sink, whose writes store nothing.
    static sf_count_t Length(void* self) { return static_cast<sf_count_t>(static_cast<Memory*>(self)->data.size()); }
    static sf_count_t Seek(sf_count_t offset, int whence, void* self)
    {
        auto* m = static_cast<Memory*>(self);
        m->at = whence == SEEK_SET ? offset : whence == SEEK_CUR ? m->at + offset : Length(self) + offset;
        return m->at;
    }
    static sf_count_t Read(void* to, sf_count_t count, void* self)
    {
        auto* m = static_cast<Memory*>(self);
        // Cuts the request to what is left, and to 0 once the position is at or past the end, so a
        // caller sees the end of the data as a short count. After 53 reads of 65,536 bytes, 54,592
        // of the 3,528,000 are left.
        const sf_count_t n = std::max<sf_count_t>(0, std::min(count, Length(self) - m->at));
        std::memcpy(to, m->data.data() + m->at, static_cast<std::size_t>(n));
        m->at += n;
        return n;
    }
    static sf_count_t Write(const void*, sf_count_t count, void* self)
    {
        auto* m = static_cast<Memory*>(self);
        // The position moves although the bytes are dropped, so that Tell agrees with what
        // libsndfile has written.
        m->at += count;
        m->written += count;
        return count;
    }
    static sf_count_t Tell(void* self) { return static_cast<Memory*>(self)->at; }
};

// The initialiser is positional and follows SF_VIRTUAL_IO's order: length, seek, read, write,
// tell. The last argument of sf_open_virtual comes back to these functions as `self`, so it must
// point to a Memory that lives until sf_close.
SF_VIRTUAL_IO kMemoryIo{&Memory::Length, &Memory::Seek, &Memory::Read, &Memory::Write, &Memory::Tell};

// Gives the counter the audio seconds of all iterations together, which kIsRate then divides by
// the measured time: 10 iterations in 0.5 s of CPU are 200 / 0.5 = 400 times real time.
void Rate(benchmark::State& state)
{
    state.counters["realtime_x"] =
        benchmark::Counter(kSeconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_WriteLibsndfile(benchmark::State& state)
{
    const std::vector<float> mix = Mix();
    const int64_t frames = static_cast<int64_t>(mix.size() / 2);
    for (auto _ : state) {
        Memory sink;
        // A raw file has no header, so rate, channels and sample format all have to be given here,
        // for reading as well as for writing.
        SF_INFO info{0, kRate, 2, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 0, 0};
        SNDFILE* file = sf_open_virtual(&kMemoryIo, SFM_WRITE, &info, &sink);
        // Without this setting libsndfile lets samples beyond full scale wrap round when it
        // converts floats to integers.
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        for (int64_t first = 0; first < frames; first += kBlockFrames)
            sf_writef_float(file, mix.data() + 2 * first, std::min(kBlockFrames, frames - first));
        sf_close(file);
        benchmark::DoNotOptimize(sink.written);
    }
    Rate(state);
}
BENCHMARK(BM_WriteLibsndfile)->Unit(benchmark::kMillisecond);

void BM_WritePacked(benchmark::State& state)
{
    const std::vector<float> mix = Mix();
    const int64_t frames = static_cast<int64_t>(mix.size() / 2);
    // sf_write_raw stores bytes as they are, so this layout has to agree with the format in
    // SF_INFO below.
    const PcmLayout layout = PackedLayoutOf(SF_FORMAT_RAW | SF_FORMAT_PCM_16, false);
    std::vector<unsigned char> packed(static_cast<std::size_t>(kBlockFrames) * 2 * 2);
    for (auto _ : state) {
        Memory sink;
        SF_INFO info{0, kRate, 2, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 0, 0};
        SNDFILE* file = sf_open_virtual(&kMemoryIo, SFM_WRITE, &info, &sink);
        int64_t beyond = 0;
        for (int64_t first = 0; first < frames; first += kBlockFrames) {
            // n counts samples, not frames: a full block is 32,768 and the last is 13,648 × 2 =
            // 27,296. Each takes two bytes, hence n * 2 for sf_write_raw, which counts bytes.
            const auto n = static_cast<std::size_t>(std::min(kBlockFrames, frames - first) * 2);
            beyond += PackPcm(mix.data() + 2 * first, n, layout, packed.data());
            sf_write_raw(file, packed.data(), static_cast<sf_count_t>(n * 2));
        }
        sf_close(file);
        // Using the sum keeps the compiler from dropping the work of counting from the timed loop.
        benchmark::DoNotOptimize(beyond);
        benchmark::DoNotOptimize(sink.written);
    }
    Rate(state);
}
BENCHMARK(BM_WritePacked)->Unit(benchmark::kMillisecond);

// The mix as a headerless 16-bit file in memory.
std::string Pcm16()
{
    const std::vector<float> mix = Mix();
    std::vector<unsigned char> packed(mix.size() * 2);
    PackPcm(mix.data(), mix.size(), PackedLayoutOf(SF_FORMAT_RAW | SF_FORMAT_PCM_16, false), packed.data());
    // The length is passed along because the samples contain zero bytes, at which a plain C string
    // would end.
    return {reinterpret_cast<const char*>(packed.data()), packed.size()};
}

void BM_ReadLibsndfile(benchmark::State& state)
{
    Memory source{Pcm16()};
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * 2);
    for (auto _ : state) {
        // The previous iteration left the position at the end of the data, so it goes back to the
        // start before the file is opened again.
        source.at = 0;
        SF_INFO info{0, kRate, 2, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 0, 0};
        SNDFILE* file = sf_open_virtual(&kMemoryIo, SFM_READ, &info, &source);
        // A short count ends the loop. The last 13,648 frames are still decoded by the call that
        // returns them, so the whole mix is timed.
        while (sf_readf_float(file, block.data(), kBlockFrames) == kBlockFrames)
            benchmark::DoNotOptimize(block.data());
        sf_close(file);
    }
    Rate(state);
}
BENCHMARK(BM_ReadLibsndfile)->Unit(benchmark::kMillisecond);

void BM_ReadUnpacked(benchmark::State& state)
{
    Memory source{Pcm16()};
    const PcmLayout layout = PackedLayoutOf(SF_FORMAT_RAW | SF_FORMAT_PCM_16, false);
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * 2);
    std::vector<unsigned char> packed(block.size() * 2);
    for (auto _ : state) {
        source.at = 0;
        SF_INFO info{0, kRate, 2, SF_FORMAT_RAW | SF_FORMAT_PCM_16 | SF_ENDIAN_LITTLE, 0, 0};
        SNDFILE* file = sf_open_virtual(&kMemoryIo, SFM_READ, &info, &source);
        for (;;) {
            // The count returned is in bytes, so half of it is the number of 16-bit samples.
            // Unpacking comes before the test for a short read, as otherwise the last 54,592 bytes
            // would be left out of the timing.
            const sf_count_t got = sf_read_raw(file, packed.data(), static_cast<sf_count_t>(packed.size()));
            UnpackPcm(packed.data(), static_cast<std::size_t>(got) / 2, layout, block.data());
            benchmark::DoNotOptimize(block.data());
            if (got < static_cast<sf_count_t>(packed.size()))
                break;
        }
        sf_close(file);
    }
    Rate(state);
}
BENCHMARK(BM_ReadUnpacked)->Unit(benchmark::kMillisecond);

// PackPcm and UnpackPcm alone on one block of the mix in the cache, in a
// little-endian layout of state.range(0) bytes, on the vector path
// state.range(1) (0 generic, 1 avx2): CPU time per sample.
constexpr std::size_t kKernelSamples = static_cast<std::size_t>(kBlockFrames) * 2;

// An iteration-invariant rate is samples × iterations / time, and kInvert turns it into time per
// sample: an iteration of 8.192 µs over 32,768 samples gives 0.25 ns.
void PerSample(benchmark::State& state)
{
    state.counters["cpu_per_sample"] = benchmark::Counter(
        static_cast<double>(kKernelSamples),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

PcmLayout KernelLayout(benchmark::State& state)
{
    // Indexed by bytes per sample. Entries 0 and 1 only fill the gap, as KernelArgs passes 2, 3
    // and 4.
    const int sizes[] = {0, 0, SF_FORMAT_PCM_16, SF_FORMAT_PCM_24, SF_FORMAT_PCM_32};
    PcmLayout layout = PackedLayoutOf(SF_FORMAT_RAW | sizes[state.range(0)], false);
    // Replaces the path that PackedLayoutOf put in the layout, so each run measures the one its
    // argument names.
    layout.path = state.range(1) == 0 ? ESimdPath::Generic : ESimdPath::Avx2;
    state.SetLabel(SimdPathName(layout.path));
    if (!CpuRuns(layout.path))
        state.SkipWithError("this CPU has no such path");
    return layout;
}

// Registers six runs, each path with each sample size. The order within Args must stay bytes, then
// path, since KernelLayout reads them as range(0) and range(1).
void KernelArgs(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"bytes", "path"});
    for (int path : {0, 1})
        for (int bytes : {2, 3, 4})
            b->Args({bytes, path});
}

void BM_PackKernel(benchmark::State& state)
{
    std::vector<float> mix = Mix();
    mix.resize(kKernelSamples);
    const PcmLayout layout = KernelLayout(state);
    std::vector<unsigned char> packed(kKernelSamples * static_cast<std::size_t>(layout.bytes));
    for (auto _ : state) {
        benchmark::DoNotOptimize(PackPcm(mix.data(), mix.size(), layout, packed.data()));
        // Makes the compiler treat the packed bytes as read, so the stores of one iteration are
        // not dropped as overwritten by the next.
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK(BM_PackKernel)->Apply(KernelArgs);

void BM_UnpackKernel(benchmark::State& state)
{
    std::vector<float> mix = Mix();
    mix.resize(kKernelSamples);
    const PcmLayout layout = KernelLayout(state);
    std::vector<unsigned char> packed(kKernelSamples * static_cast<std::size_t>(layout.bytes));
    PackPcm(mix.data(), mix.size(), layout, packed.data());
    for (auto _ : state) {
        // Unpacks over the floats that were packed, which saves a second buffer. The packed bytes
        // do not change, so each iteration has the same input.
        UnpackPcm(packed.data(), mix.size(), layout, mix.data());
        benchmark::ClobberMemory();
    }
    PerSample(state);
}
BENCHMARK(BM_UnpackKernel)->Apply(KernelArgs);

// The guard's held mix of a run that needs no gain: appended block by
// block, then dropped; and of one that does: read back too.
void BM_HeldMix(benchmark::State& state)
{
    const bool readBack = state.range(0) != 0;
    const std::vector<float> mix = Mix();
    const std::string folder = std::filesystem::temp_directory_path().string();
    std::vector<float> block(static_cast<std::size_t>(kBlockFrames) * 2);
    for (auto _ : state) {
        // A new object for each iteration, so its construction and destruction are part of the
        // time.
        CHeldMix held(folder, 2);
        // Counts samples here, not frames: steps of 32,768, then a last one of 27,296.
        for (std::size_t first = 0; first < mix.size(); first += block.size())
            held.Append(mix.data() + first, static_cast<int64_t>(std::min(block.size(), mix.size() - first)));
        if (readBack) {
            // Reading starts only after the last block is appended, and from the beginning of the
            // mix.
            held.Rewind();
            while (held.Read(block.data(), block.size()) == block.size())
                benchmark::DoNotOptimize(block.data());
        }
    }
    Rate(state);
}
BENCHMARK(BM_HeldMix)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
