// Many hours of audio through one stream of the plug-in, driven through its
// exports as a host does: a pulse train in, the clicks read back as the
// difference between what came out and what went in.
//
//   cadenz_soak [HOURS] [RATE]        (defaults: 10 hours at 44 100 Hz)
//
// Prints the resident memory at the start, middle and end, and for the
// second minute and the last minute the clicks that start near a pulse
// and how far from it. Exit status 0 when the memory stayed flat and the
// clicks still land on the pulses at the end.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <vector>

#include "support/HostLibrary.h"

namespace {

constexpr int kChannels = 2;
constexpr int32_t kBlockFrames = 4096;
constexpr double kPulsePeriod = 0.5;  // 120 beats a minute
constexpr double kPulseLength = 0.002;
// A click this close to a pulse counts as landing on it: well inside the
// 20 ms at which a listener hears two sounds instead of one.
constexpr double kLandingWindow = 0.015;
// Silence between click onsets that ends one click.
constexpr double kClickGap = 0.05;
// Growth of the resident memory that counts as flat: page-granular noise
// of the C library's allocator, no real growth.
constexpr long kFlatKiB = 256;

long ResidentKiB()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The input: a short decaying burst at every pulse, silence between.
class CPulseTrain {
public:
    explicit CPulseTrain(uint32_t rate)
        : m_period(static_cast<int64_t>(std::llround(kPulsePeriod * rate))),
          m_burst(static_cast<size_t>(kPulseLength * rate))
    {
        uint32_t seed = 12345;
        for (size_t i = 0; i < m_burst.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            const double noise = static_cast<double>(seed >> 8) / (1 << 24) * 2 - 1;
            m_burst[i] = static_cast<float>(0.8 * noise * (1.0 - static_cast<double>(i) / m_burst.size()));
        }
    }
    float At(int64_t frame) const
    {
        const auto phase = static_cast<size_t>(frame % m_period);
        return phase < m_burst.size() ? m_burst[phase] : 0.0f;
    }
    int64_t Period() const { return m_period; }

private:
    int64_t m_period;
    std::vector<float> m_burst;
};

struct CStream {
    const CPulseTrain* pulses;
    int64_t position = 0;  // first frame of the next callback
};

int32_t Supply(uintptr_t data, CadenzBufferDescriptor* buffer)
{
    CStream& stream = *reinterpret_cast<CStream*>(data);
    for (float** c = buffer->m_Channels.first; c != buffer->m_Channels.last; ++c)
        for (int32_t i = 0; i < buffer->m_nFrames; ++i)
            (*c)[i] = stream.pulses->At(stream.position + i);
    stream.position += buffer->m_nFrames;
    return buffer->m_nFrames;
}

// Click onsets over one stretch of the stream and how they sit on the pulses.
class CLandings {
public:
    CLandings(int64_t from, int64_t to, uint32_t rate, int64_t period)
        : m_from(from), m_to(to), m_rate(rate), m_period(period),
          m_gap(static_cast<int64_t>(kClickGap * rate))
    {
    }
    // True when the block from `first` on has frames in the stretch or in
    // the gap before it, where a click that is still sounding is seen.
    bool Meets(int64_t first, int64_t frames) const
    {
        return first < m_to && first + frames > m_from - m_gap;
    }
    void Sample(int64_t frame, bool clicking)
    {
        if (frame < m_from - m_gap || frame >= m_to || !clicking)
            return;
        if (frame - m_lastClick > m_gap && frame >= m_from)
            Onset(frame);
        m_lastClick = frame;
    }
    void Print(const char* name) const
    {
        double largest = 0;
        for (double offset : m_offsets)
            largest = std::max(largest, std::fabs(offset));
        std::printf("%-13s pulses %5lld  clicks %5zu  on a pulse %5lld  offset median %+6.2f ms, "
                    "largest %5.2f ms\n",
                    name, static_cast<long long>(Pulses()), m_onsets,
                    static_cast<long long>(m_landed), Median() * 1000, largest * 1000);
    }
    int64_t Pulses() const { return (m_to - m_from) / m_period; }
    int64_t Landed() const { return m_landed; }
    double Median() const
    {
        std::vector<double> sorted = m_offsets;
        std::sort(sorted.begin(), sorted.end());
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }

private:
    void Onset(int64_t frame)
    {
        ++m_onsets;
        int64_t phase = frame % m_period;
        if (phase > m_period / 2)
            phase -= m_period;
        const double offset = static_cast<double>(phase) / m_rate;
        if (std::fabs(offset) <= kLandingWindow) {
            ++m_landed;
            m_offsets.push_back(offset);
        }
    }

    int64_t m_from, m_to;
    uint32_t m_rate;
    int64_t m_period, m_gap;
    int64_t m_lastClick = -(1LL << 40);
    size_t m_onsets = 0;
    int64_t m_landed = 0;
    std::vector<double> m_offsets;
};

}  // namespace

int main(int argc, char** argv)
{
    const double hours = argc > 1 ? std::atof(argv[1]) : 10.0;
    const uint32_t rate = argc > 2 ? static_cast<uint32_t>(std::atol(argv[2])) : 44100;
    const auto total = static_cast<int64_t>(hours * 3600 * rate);
    const int64_t minute = 60LL * rate;
    if (total < 3 * minute) {
        std::fprintf(stderr, "cadenz_soak: at least three minutes of audio\n");
        return 2;
    }

    HostLibrary library;
    const auto initialize = library.Get<InitializeFn>("Initialize");
    const auto setCallBack = library.Get<SetStreamCallBackFn>("SetStreamCallBack");
    const auto openStream = library.Get<OpenStreamFn>("OpenStream");
    const auto processStream = library.Get<ProcessStreamFn>("ProcessStream");
    const auto closeStream = library.Get<CloseStreamFn>("CloseStream");
    const auto freeRecord = library.Get<FreeFn>("Free");

    CadenzSettings* settings = nullptr;
    if (initialize(nullptr, nullptr, nullptr, &settings) != 1)
        return 2;
    const CPulseTrain pulses(rate);
    CStream stream{&pulses};
    setCallBack(Supply, reinterpret_cast<uintptr_t>(&stream), settings);
    CadenzStreamInfo format{};
    format.nChannels = kChannels;
    format.nSamplesPerSec = rate;
    if (openStream(settings, &format) != 0) {
        std::fprintf(stderr, "cadenz_soak: the stream did not open\n");
        return 2;
    }

    std::vector<std::vector<float>> channels(kChannels, std::vector<float>(kBlockFrames));
    std::vector<float*> pointers;
    for (auto& c : channels)
        pointers.push_back(c.data());
    // Each stretch starts and ends half-way between two pulses.
    const int64_t half = pulses.Period() / 2;
    CLandings early(minute + half, 2 * minute + half, rate, pulses.Period());
    CLandings late(total - minute - half, total - half, rate, pulses.Period());
    long rssStart = 0, rssMiddle = 0;
    const auto started = std::chrono::steady_clock::now();

    for (int64_t first = 0; first < total; first += kBlockFrames) {
        const auto frames = static_cast<int32_t>(std::min<int64_t>(kBlockFrames, total - first));
        CadenzBufferDescriptor buffer{};
        buffer.m_Channels = {pointers.data(), pointers.data() + kChannels,
                             pointers.data() + kChannels};
        buffer.m_nFrames = frames;
        stream.position = first;
        processStream(&buffer, settings);
        CLandings* window = early.Meets(first, frames) ? &early
                            : late.Meets(first, frames)  ? &late
                                                         : nullptr;
        if (window != nullptr) {
            for (int32_t i = 0; i < frames; ++i)
                window->Sample(first + i, channels[0][i] != pulses.At(first + i));
        }
        if (rssStart == 0 && first >= minute)
            rssStart = ResidentKiB();
        if (rssMiddle == 0 && first >= total / 2)
            rssMiddle = ResidentKiB();
    }
    const long rssEnd = ResidentKiB();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    closeStream(settings);
    freeRecord(settings);

    std::printf("audio         %.2f h at %u Hz, %d channels, in %.1f s (%.0f x real time)\n",
                hours, rate, kChannels, seconds, static_cast<double>(total) / rate / seconds);
    std::printf("resident      start %ld KiB, middle %ld KiB, end %ld KiB\n", rssStart, rssMiddle,
                rssEnd);
    early.Print("second minute");
    late.Print("last minute");
    const bool flat = rssEnd - rssStart <= kFlatKiB && rssMiddle - rssStart <= kFlatKiB;
    // All but one pulse in twenty, and no drift against the second minute:
    // the analysis may skip a beat while it settles on a new period.
    const bool landing = late.Landed() * 20 >= late.Pulses() * 19 &&
                         std::fabs(late.Median() - early.Median()) <= 0.002;
    std::printf("memory %s, clicks %s\n", flat ? "flat" : "GREW",
                landing ? "on the pulses" : "OFF THE PULSES");
    return flat && landing ? 0 : 1;
}
