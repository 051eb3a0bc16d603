// Runs of one stream through the effect's schedules, on signals made in the
// test, and what a run leaves to compare bit for bit: the output, the
// beats, the analysis's state.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dsp/EffectHarness.h"
#include "dsp/SimdPath.h"
#include "engine/InlineEffect.h"
#include "engine/ParallelEffect.h"

namespace cadenz::test {

struct Beat {
    double time, period;
    bool operator==(const Beat& o) const
    {
        return std::memcmp(&time, &o.time, sizeof time) == 0 &&
               std::memcmp(&period, &o.period, sizeof period) == 0;
    }
};

struct Beats : CBeatObserver {
    std::vector<Beat> list;
    void OnBeat(double time, double period) override { list.push_back({time, period}); }
};

struct Output {
    std::vector<float> interleaved;
    std::vector<Beat> beats;
    std::vector<uint64_t> state;
    // The vector paths the splitter and the cycle scorer ran on.
    std::vector<ESimdPath> paths;
};

inline std::vector<ESimdPath> StagePaths(const CCadenzEffect& effect)
{
    return {effect.Stages().m_Split.Path(), effect.Stages().m_Cycle.Path()};
}

inline void AddBits(std::vector<uint64_t>& out, const double* v, int n)
{
    for (int i = 0; i < n; ++i) {
        uint64_t b;
        std::memcpy(&b, v + i, sizeof b);
        out.push_back(b);
    }
}

// The last analysis cycle's arrays and the beat list's predictions, whose
// weights gather the cycles before: a difference in any value of the
// analysis shows here even where it moves no click.
inline std::vector<uint64_t> AnalysisState(const CCadenzEffect& effect)
{
    const CCadenzEffectView view(effect);
    const int m = effect.m_nQuality;
    std::vector<uint64_t> out;
    for (int k = 0; k < CCadenzEffect::kBands; ++k) {
        AddBits(out, view.Snapshots(k), m);
        AddBits(out, view.Scores(k), m);
    }
    AddBits(out, view.Combined(), m);
    AddBits(out, view.PhaseAcc(), view.PhaseLength());
    const CBeatList& list = view.BeatList();
    for (int32_t i = 0; i < list.Count(); ++i) {
        const double entry[2] = {list.Time(i), list.Weight(i)};
        AddBits(out, entry, 2);
    }
    const double last = list.LastBeat();
    AddBits(out, &last, 1);
    return out;
}

inline std::vector<float> Interleave(const Signal& s)
{
    const std::size_t channels = s.channels.size();
    std::vector<float> out(s.Frames() * channels);
    for (std::size_t c = 0; c < channels; ++c)
        for (std::size_t i = 0; i < s.Frames(); ++i)
            out[i * channels + c] = s.channels[c][i];
    return out;
}

inline std::unique_ptr<CCadenzEffect> Open(const EffectOptions& o, Beats& beats)
{
    auto effect = MakeEffect(o, IndexedClick(1500));
    effect->SetBeatObserver(&beats);
    return effect;
}

// The effect on the caller's thread, in blocks of 16 384 frames as the tool
// hands them.
// `input` through an opened effect on its own thread; `beats` is its observer.
inline Output OnItsOwn(CCadenzEffect& effect, const Beats& beats, const Signal& input)
{
    Output run;
    Signal s = input;
    s.Process(effect, 16384);
    run.interleaved = Interleave(s);
    run.beats = beats.list;
    run.state = AnalysisState(effect);
    run.paths = StagePaths(effect);
    return run;
}

inline Output OneThread(const Signal& input, const EffectOptions& o)
{
    Beats beats;
    auto effect = Open(o, beats);
    return OnItsOwn(*effect, beats, input);
}

inline Output Threaded(const Signal& input, const EffectOptions& o, int32_t block, int32_t chunk)
{
    Output run;
    Beats beats;
    auto effect = Open(o, beats);
    EXPECT_TRUE(CParallelEffect::Supports(*effect));
    const int channels = static_cast<int>(input.channels.size());
    const std::vector<float> in = Interleave(input);
    {
        CParallelEffect parallel(*effect, channels, [&](const float* x, int32_t frames) {
            run.interleaved.insert(run.interleaved.end(), x, x + std::size_t(frames) * channels);
        }, chunk);
        for (std::size_t first = 0; first < input.Frames(); first += block) {
            const std::size_t n = std::min<std::size_t>(block, input.Frames() - first);
            parallel.Push(in.data() + first * channels, static_cast<int32_t>(n));
        }
        parallel.Finish();
    }
    run.beats = beats.list;
    run.state = AnalysisState(*effect);
    run.paths = StagePaths(*effect);
    return run;
}

// The inline schedule, `block` frames pushed at a time (or written in its
// place, `inPlace`), `piece` frames run ahead at a time.
inline Output Inline(const Signal& input, const EffectOptions& o, int32_t block, int32_t piece,
                     bool inPlace = false)
{
    Output run;
    Beats beats;
    auto effect = Open(o, beats);
    EXPECT_TRUE(CInlineEffect::Supports(*effect));
    const int channels = static_cast<int>(input.channels.size());
    const std::vector<float> in = Interleave(input);
    {
        CInlineEffect inlined(*effect, channels, [&](const float* x, int32_t frames) {
            EXPECT_GT(frames, 0);
            run.interleaved.insert(run.interleaved.end(), x, x + std::size_t(frames) * channels);
        }, piece);
        for (std::size_t first = 0; first < input.Frames();) {
            auto n = static_cast<int32_t>(std::min<std::size_t>(block, input.Frames() - first));
            if (inPlace) {
                int32_t room = 0;
                float* space = inlined.Space(room);
                EXPECT_GT(room, 0);
                n = std::min(n, room);
                std::copy_n(in.data() + first * channels, std::size_t(n) * channels, space);
                inlined.Commit(n);
            } else {
                inlined.Push(in.data() + first * channels, n);
            }
            first += static_cast<std::size_t>(n);
        }
        inlined.Finish();
    }
    run.beats = beats.list;
    run.state = AnalysisState(*effect);
    run.paths = StagePaths(*effect);
    return run;
}

inline void ExpectSameBits(const Output& expected, const Output& got, const std::string& what)
{
    ASSERT_EQ(got.interleaved.size(), expected.interleaved.size()) << what;
    const std::size_t bytes = got.interleaved.size() * sizeof(float);
    EXPECT_EQ(std::memcmp(got.interleaved.data(), expected.interleaved.data(), bytes), 0) << what;
    EXPECT_TRUE(got.state == expected.state) << what << ": the analysis's state";
    EXPECT_TRUE(got.beats == expected.beats) << what << ": " << got.beats.size() << " beats, "
                                             << expected.beats.size() << " on one thread";
}

// Drums, bass and noise whose loudness moves, so that every band has its say.
inline Signal Groove(uint32_t rate, std::size_t channels, double seconds)
{
    Signal pulses = PulseTrain(rate, seconds, 0.47, 0.11);
    Noise noise(77);
    Signal s(channels, pulses.Frames());
    for (std::size_t i = 0; i < s.Frames(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hat = std::fmod(t, 0.235) < 0.01 ? 0.3 * noise.Next() : 0.0;
        const double bass = 0.2 * cadenz::dmath::Sin(2 * 3.141592653589793 * 55.0 * t);
        const double swell = 0.5 + 0.5 * cadenz::dmath::Sin(2 * 3.141592653589793 * 0.1 * t);
        for (std::size_t c = 0; c < channels; ++c)
            s.channels[c][i] = static_cast<float>(pulses.channels[0][i] * swell + hat + bass * (c + 1) / channels);
    }
    return s;
}

inline void SetSimdVariable(const char* value)
{
#ifdef _WIN32
    _putenv_s("CADENZ_SIMD", value);  // "" removes it
#else
    if (*value == 0)
        unsetenv("CADENZ_SIMD");
    else
        setenv("CADENZ_SIMD", value, 1);
#endif
}

// CADENZ_SIMD set for the object's lifetime, as it stood after.
class ScopedSimdPath {
public:
    explicit ScopedSimdPath(ESimdPath path)
    {
        if (const char* was = std::getenv("CADENZ_SIMD"))
            m_saved = was;
        SetSimdVariable(SimdPathName(path));
    }
    ~ScopedSimdPath() { SetSimdVariable(m_saved.c_str()); }
    ScopedSimdPath(const ScopedSimdPath&) = delete;
    ScopedSimdPath& operator=(const ScopedSimdPath&) = delete;

private:
    std::string m_saved;
};

}  // namespace cadenz::test
