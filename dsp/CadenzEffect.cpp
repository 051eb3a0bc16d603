#include "dsp/CadenzEffect.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <new>
#include <utility>

#include "dsp/EnvelopeRate.h"
#include "dsp/FloatControl.h"

namespace {

// Each band's onset, and its share of the energy sum, is divided by its
// weight. Normalize rescales every band's scores on their own, so a weight
// changes no band's best candidate; it sets how hard the band must rise
// before its scores count at all against the loudness floor. The two upper
// bands, with the shortest meter windows and the busiest transients (hats,
// noise), must rise 2.86 and 6 times as much as the lower two.
constexpr double kBandWeights[CCadenzEffect::kBands] = {1.0, 1.0, 2.86, 6.0};

}  // namespace

CCadenzEffect::CCadenzEffect() = default;

CCadenzEffect::~CCadenzEffect() = default;

void CCadenzEffect::FreeBuffers()
{
    m_Stages.m_Cycle.FreeBuffers();
}

void CCadenzEffect::ReleaseAnalysis()
{
    FreeBuffers();
    for (CBandAnalyser& band : m_Stages.m_Bands)
        band.Free();
    m_Stages.m_Split.Free();
    m_Stages.m_Voice.Free();
    m_pScoreLength.reset();
    m_nCycleReach = 0;
    m_bSpreading = m_bReseed = false;
    m_bAnalysing = false;
}

void CCadenzEffect::Init(const CadenzStreamInfo& info)
{
    m_dMinPeriod = 0.33;
    m_dMaxPeriod = 1.3;
    // A narrower range only where it leaves a range to search.
    if (m_dPeriodFloor > m_dMinPeriod && m_dPeriodFloor < m_dMaxPeriod)
        m_dMinPeriod = m_dPeriodFloor;
    if (m_dPeriodCeiling < m_dMaxPeriod && m_dPeriodCeiling > m_dMinPeriod)
        m_dMaxPeriod = m_dPeriodCeiling;
    m_dWindowLength = 0.3;
    m_dHalfLife = 2.0;
    m_dBandWeight = 0.1;
    CBaseEffect::Init(info);
    ReleaseAnalysis();

    // The analysis needs at least ten candidates and a positive interval;
    // keep both within what the quality range gives.
    if (m_nQuality < 100)
        m_nQuality = 100;
    if (m_nQuality > 200)
        m_nQuality = 200;
    if (!(m_dUpdateInterval <= 0.04))
        m_dUpdateInterval = 0.04;
    if (m_dUpdateInterval < 0.02)
        m_dUpdateInterval = 0.02;

    const uint32_t rate = m_nSampleRate;
    m_Stages.m_Clock.Reset(1.0 / rate);
    const uint32_t p = EnvelopeRateOf(rate);
    if (p != 0) {
        // Checked before anything is allocated: a rate without a small
        // divisor would want resonators of gigabytes.
        if (AnalysisBytes(rate, p) > kMaxAnalysisBytes)
            throw std::bad_alloc();
        m_nEnvelopeRate = static_cast<int32_t>(p);
        m_Stages.m_Cycle.Init(m_nQuality, m_nEnvelopeRate, m_dMinPeriod, m_dMaxPeriod, m_dBandWeight);
        const double drate = rate;
        for (int k = 0; k < kBands; ++k) {
            const int32_t length = static_cast<int32_t>(std::floor(drate * m_dWindowLength / (k + 1)));
            const int32_t hop = static_cast<int32_t>(std::floor(drate / p));
            m_Stages.m_Bands[k].Init(length, hop, kBandWeights[k]);
        }
        m_Stages.m_Split.Init();
        m_nHop = static_cast<int32_t>(std::floor(drate / p));
        BuildCombBanks();
        m_nCycleReach = m_Stages.m_Bands[0].CycleReach();
        for (const CBandAnalyser& band : m_Stages.m_Bands)
            m_nCycleReach = band.CycleReach() == m_nCycleReach ? m_nCycleReach : 0;
        // Spreading starts with the first short block, as a switch on.
        for (CBandAnalyser& band : m_Stages.m_Bands)
            band.PauseCycles();
        m_Stages.m_Voice.Init();
        m_bAnalysing = true;
    }

    SetClick(std::make_unique<double[]>(kSilentClickFrames), kSilentClickFrames);
}

void CCadenzEffect::SetClick(std::unique_ptr<double[]> samples, int32_t length)
{
    m_Stages.m_Voice.SetClick(std::move(samples), length);
}

void CCadenzEffect::LendClick(const double* samples, int32_t length)
{
    m_Stages.m_Voice.LendClick(samples, length);
}

int32_t CCadenzEffect::DoProcess(CBufferDescriptor buffer)
{
    return ProcessInPlace(buffer);
}

int32_t CCadenzEffect::ProcessInPlace(CBufferDescriptor& buffer)
{
    if (!m_bAnalysing || buffer.Channels() == 0)
        return 1;
    const bool spread = m_nCycleReach > 0 && buffer.m_nFrames > 0 &&
                        static_cast<double>(buffer.m_nFrames) < m_dUpdateInterval * m_nSampleRate;
    if (spread != m_bSpreading && buffer.m_nFrames > 0) {
        m_bSpreading = spread;
        m_bReseed = spread;
        if (!spread)
            for (CBandAnalyser& band : m_Stages.m_Bands)
                band.PauseCycles();
    }
    for (int32_t first = 0; first < buffer.m_nFrames; first += kScratchFrames) {
        const int32_t left = buffer.m_nFrames - first;
        ProcessPiece(buffer, first, left < kScratchFrames ? left : kScratchFrames);
    }
    return 1;
}

// The stages for frames [first, first + n), frame by frame in this order:
// the clock, a beat falling due (the click starts), the band step, the
// analysis cycle due. The click track is rendered in the runs between the
// beats and mixed in once the whole piece has been heard.
void CCadenzEffect::ProcessPiece(CBufferDescriptor& buffer, int32_t first, int32_t n)
{
    CCadenzStages& s = m_Stages;
    CFloatControl control;  // the analysis runs in its own floating-point mode
    float* track = s.m_Voice.Track();
    const bool modulation = m_bFreqModulation != 0;
    int32_t rendered = 0;
    // The splitter hears only the mono mix, so it runs ahead over a stretch
    // of frames; the meters take its outputs in runs that end on an envelope
    // step or at the end of the stretch, always before anything reads them.
    s.m_Split.MixPlanar(buffer, first, n);
    int32_t ahead = 0, stored = 0;
    for (int32_t i = 0; i < n;) {
        const int32_t split = i % kSplitFrames;
        if (split == 0) {
            ahead = n - i < kSplitFrames ? n - i : kSplitFrames;
            stored = 0;
            s.m_Split.Split(i, ahead);
        }
        // The frames up to the band step or the stretch's end: on most of
        // them the clock only ticks, no cycle is due and no beat can be
        // (TickUntil finds the others).
        const int32_t end = std::min(stored + s.m_Bands[0].Countdown(), ahead);
        bool stepped = false;
        for (int32_t at = split; at < end; ++at) {
            bool cycle = false;
            const int32_t k = s.m_Clock.TickUntil(end - at, m_dUpdateInterval,
                                                  s.m_Cycle.BeatList().EarliestDue(), cycle);
            if (k == end - at)
                break;
            at += k;
            const int32_t frame = i + (at - split);
            const double beat = s.m_Cycle.Due(s.m_Clock.Time(), s.m_Clock.SamplePeriod());
            if (beat != 0) {
                s.m_Voice.Render(track + rendered, frame - rendered, m_dClickVolume, modulation);
                rendered = frame;
                s.m_Voice.StartBeat();
                if (s.m_pBeatObserver != nullptr)
                    s.m_pBeatObserver->OnBeat(beat, s.m_Cycle.BestPeriod());
            }
            if (at + 1 == end) {
                BandStep(stored, end);
                stored = end;
                stepped = true;
            }
            if (cycle)
                Analyse();
        }
        if (!stepped) {
            BandStep(stored, end);
            stored = end;
        }
        i += end - split;
    }
    s.m_Voice.Render(track + rendered, n - rendered, m_dClickVolume, modulation);

    control.Restore();
    CClickVoice::MixPlanar(track, buffer, first, n);
}

// The bands' meters take frames [from, to) of the current stretch; if that
// ends an envelope step, every band takes it (the bands share the hop).
void CCadenzEffect::BandStep(int32_t from, int32_t to)
{
    CCadenzStages& s = m_Stages;
    CBandAnalyser* due[kBands];
    int count = 0;
    for (int k = 0; k < kBands; ++k)
        if (s.m_Bands[k].Store(s.m_Split.Band(k) + from, to - from))
            due[count++] = &s.m_Bands[k];
    if (count == 0)
        return;
    if (m_bSpreading) {
        const int64_t k = s.m_Bands[0].Steps();
        // A changed interval moves the cycles: start again from the clock,
        // which stands on this step's last frame; so does a switch on.
        if (m_bReseed ||
            std::bit_cast<uint64_t>(m_dUpdateInterval) != std::bit_cast<uint64_t>(m_dAheadInterval))
            SeedForecast((k + 1) * m_nHop);
        m_bReseed = false;
        Forecast(k);
    }
    CBandAnalyser::MeasureAll(due, count);
    double shares[kBands] = {};
    for (int j = 0; j < count; ++j)
        shares[due[j] - s.m_Bands.data()] = due[j]->Step();
    s.m_Cycle.SetEnergies(shares);
}

void CCadenzEffect::SeedForecast(int64_t frames)
{
    m_Ahead = m_Stages.m_Clock;
    m_dAheadInterval = m_dUpdateInterval;
    m_nAheadFrames = frames;
}

// Step k feeds the cycles after k + 1 .. k + reach steps; a cycle after C
// steps falls on a frame before (C + 1) * hop.
void CCadenzEffect::Forecast(int64_t k)
{
    if (m_nCycleReach == 0)
        return;
    const int64_t target = (k + m_nCycleReach + 2) * m_nHop;
    while (m_nAheadFrames < target) {
        const int64_t left = target - m_nAheadFrames;
        const int32_t n = left < INT32_MAX ? static_cast<int32_t>(left) : INT32_MAX;
        const int32_t at = m_Ahead.TickToCycle(n, m_dAheadInterval);
        if (at == n) {
            m_nAheadFrames += n;
            continue;
        }
        m_nAheadFrames += at + 1;
        for (CBandAnalyser& band : m_Stages.m_Bands)
            band.ExpectCycle(m_nAheadFrames / m_nHop);
    }
}

void CCadenzEffect::Analyse()
{
    CCadenzStages& s = m_Stages;
    for (int k = 0; k < kBands; ++k)
        s.m_Bands[k].TakeCycleSums(s.m_Cycle.Snapshot(k));
    s.m_Cycle.Cycle(s.m_Clock.Time(), s.m_Bands.data(), s.m_Bands[0].Steps());
}
