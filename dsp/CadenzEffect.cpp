#include "dsp/CadenzEffect.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <new>
#include <utility>

#include "dsp/ClickModulation.h"
#include "dsp/DetMath.h"
#include "dsp/EnvelopeRate.h"
#include "dsp/FloatControl.h"
#include "dsp/SplitterCoefficients.h"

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

// The one-frame descriptor owns its array; every other array is owned by
// its member.
CCadenzEffect::~CCadenzEffect()
{
    m_ClickFrame.Clear();
}

void CCadenzEffect::FreeBuffers()
{
    for (Row& scores : m_pScores)
        scores.reset();
    m_pCombined.reset();
    m_pPeriods.reset();
    for (Row& row : m_pSnapshots)
        row.reset();
    m_pPhaseAcc.reset();
}

void CCadenzEffect::ReleaseAnalysis()
{
    FreeBuffers();
    for (CRMSMeter& meter : m_Meters)
        meter.Free();
    m_Splitter.Free();
    for (CFilterBank& bank : m_CombBanks)
        bank.Free();
    m_pScoreLength.reset();
    m_pMono.reset();
    for (Row& band : m_pBands)
        band.reset();
    m_pClickTrack.reset();
    m_bAnalysing = false;
}

void CCadenzEffect::Init(const CadenzStreamInfo& info)
{
    m_dTime = 0;
    m_dLastAnalysis = 0;
    m_nClickRemaining = 0;
    m_dMinPeriod = 0.33;
    m_dMaxPeriod = 1.3;
    m_dWindowLength = 0.3;
    m_dHalfLife = 2.0;
    m_dBandWeight = 0.1;
    CBaseEffect::Init(info);
    ReleaseAnalysis();
    m_dBestPeriod = 0.0;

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
    const uint32_t p = EnvelopeRateOf(rate);
    if (p != 0) {
        // Checked before anything is allocated: a rate without a small
        // divisor would want resonators of gigabytes.
        if (AnalysisBytes(rate, p) > kMaxAnalysisBytes)
            throw std::bad_alloc();
        const int32_t m = m_nQuality;
        for (Row& scores : m_pScores)
            scores = std::make_unique<double[]>(m);
        m_pCombined = std::make_unique<double[]>(m);
        m_pPeriods = std::make_unique<double[]>(m);
        for (Row& row : m_pSnapshots)
            row = std::make_unique<double[]>(m);

        m_nEnvelopeRate = static_cast<int32_t>(p);
        const double drate = rate;
        for (int k = 0; k < kBands; ++k) {
            m_dPrevEnergy[k] = 0;
            const int32_t length = static_cast<int32_t>(std::floor(drate * m_dWindowLength / (k + 1)));
            const int32_t hop = static_cast<int32_t>(std::floor(drate / p));
            m_Meters[k].Init(length, hop);
        }
        BuildSplitter();
        BuildCombBanks();
        m_pPhaseAcc = std::make_unique<double[]>(m_nPhaseLength > 0 ? m_nPhaseLength : 1);
        m_pMono = std::make_unique_for_overwrite<double[]>(kScratchFrames);
        for (Row& band : m_pBands)
            band = std::make_unique_for_overwrite<double[]>(kSplitFrames);
        m_pClickTrack = std::make_unique_for_overwrite<float[]>(kScratchFrames);
        if (m_ClickFrame.Channels() != 1 || m_ClickFrame.m_nFrames != 1)
            m_ClickFrame.Allocate(1, 1);
        m_bAnalysing = true;
    }
    m_dSamplePeriod = 1.0 / rate;
    std::copy(std::begin(kBandWeights), std::end(kBandWeights), m_dBandNorm);

    SetClick(std::make_unique<double[]>(kSilentClickFrames), kSilentClickFrames);
}

void CCadenzEffect::SetClick(std::unique_ptr<double[]> samples, int32_t length)
{
    m_pOwnedClick = std::move(samples);
    m_pClick = m_pOwnedClick.get();
    m_nClickLength = length;
}

void CCadenzEffect::LendClick(const double* samples, int32_t length)
{
    m_nClickRemaining = 0;
    m_pClick = samples;
    m_nClickLength = length;
}

uint64_t CCadenzEffect::AnalysisBytes(uint32_t rate, uint32_t envelopeRate) const
{
    using cadenz::dmath::Exp;
    using cadenz::dmath::Log;
    const uint64_t m = static_cast<uint64_t>(m_nQuality);
    // The longest candidate period and the resonator order N, as
    // BuildCombBanks computes them.
    const double p = envelopeRate;
    const double logMin = Log(m_dMinPeriod);
    const double logMax = Log(m_dMaxPeriod);
    const double longest = Exp(logMin + ((logMax - logMin) / m_nQuality) * (m_nQuality - 1));
    const uint64_t line = static_cast<uint64_t>(std::floor(p * longest + 0.001)) + 1;
    const uint64_t phase = std::max<uint64_t>(1, static_cast<uint64_t>(std::floor(p * longest)));

    // Scores, combined scores, periods and snapshot rows; the meter rings.
    uint64_t doubles = 10 * m;
    const double drate = rate;
    for (int k = 0; k < kBands; ++k)
        doubles += std::max<uint64_t>(
            1, static_cast<uint64_t>(std::floor(drate * m_dWindowLength / (k + 1))));
    // A bank of M lines per band with their two coefficient arrays, and the
    // table the banks are built from; the splitter's filter per band.
    constexpr uint64_t splitTaps = cadenz::kSplitterOrder + 1;
    doubles += kBands * m * line * 3 + 2 * m * line + kBands * splitTaps * 3;
    doubles += phase + kScratchFrames + kBands * kSplitFrames;
    // Lags and score lengths; each resonator's tap indices (at most three).
    const uint64_t ints = 2 * m + kBands * m * 3 + kBands * splitTaps * 2;
    const uint64_t floats = kScratchFrames;
    return doubles * sizeof(double) + ints * sizeof(int32_t) + floats * sizeof(float);
}

// The band step's meter stores for frames [from, to) of the current stretch
// of splitter outputs, then, if they end on an envelope step, that step.
void CCadenzEffect::BandStep(int32_t from, int32_t to)
{
    CRMSMeter* due[kBands];
    int count = 0;
    for (int k = 0; k < kBands; ++k)
        if (m_Meters[k].StoreRun(m_pBands[k].get() + from, to - from))
            due[count++] = &m_Meters[k];
    if (count == 0)
        return;
    CRMSMeter::MeasureAll(due, count);
    for (int k = 0; k < kBands; ++k) {
        CRMSMeter& meter = m_Meters[k];
        if (meter.m_bReady == 0)
            continue;
        if (k == 0)
            m_dEnergySum = 0;
        const double e = meter.Take();
        const double onset = e == 0 ? 0.0 : (e - m_dPrevEnergy[k]) / m_dBandNorm[k];
        m_dOnset[k] = onset;
        m_dPrevEnergy[k] = e;
        m_dEnergySum += e / m_dBandNorm[k];
        m_CombBanks[k].Process(onset > 0 ? onset : 0.0);
    }
}

void CCadenzEffect::StartBeat()
{
    NextModulationStep(m_nModStep, m_nModDir);
    m_nClickRemaining = m_nClickLength;
    ModulationRow(m_nModStep, m_BandPass.m_nBandwidth, m_BandPass.m_nCenterFreq);
    // The rows are hertz at 44 100 Hz, the rate of the built-in clicks, and
    // the filter is designed for that rate whatever the stream's, as the
    // splitter is: at another rate the centres move with the rate (9 %
    // higher at 48 000 Hz).
    CadenzStreamInfo modulation{};
    modulation.nChannels = 1;
    modulation.nSamplesPerSec = 44100;
    m_BandPass.Init(modulation);
}

int32_t CCadenzEffect::DoProcess(CBufferDescriptor buffer)
{
    return ProcessInPlace(buffer);
}

int32_t CCadenzEffect::ProcessInPlace(CBufferDescriptor& buffer)
{
    if (!m_bAnalysing || buffer.Channels() == 0)
        return 1;
    for (int32_t first = 0; first < buffer.m_nFrames; first += kScratchFrames) {
        const int32_t left = buffer.m_nFrames - first;
        ProcessPiece(buffer, first, left < kScratchFrames ? left : kScratchFrames);
    }
    return 1;
}

void CCadenzEffect::ProcessPiece(CBufferDescriptor& buffer, int32_t first, int32_t n)
{
    const std::size_t channels = buffer.Channels();
    CFloatControl control;  // the analysis runs in its own floating-point mode

    for (int32_t i = 0; i < n; ++i) {
        double sum = 0.0;
        for (std::size_t c = 0; c < channels; ++c) {
            const double x = buffer.Channel(c)[first + i];
            // One bad sample must not poison the resonators for good.
            sum += std::isfinite(x) ? x : 0.0;
        }
        m_pMono[i] = sum / static_cast<double>(channels);
    }

    float* frame = m_ClickFrame.Channel(0);
    double* bands[kBands];
    for (int k = 0; k < kBands; ++k)
        bands[k] = m_pBands[k].get();
    bool anyClick = false;
    // The splitter hears only the mono mix, so it runs ahead over a stretch
    // of frames; the meters take its outputs in runs that end on an envelope
    // step or at the end of the stretch, always before anything reads them.
    int32_t ahead = 0, stored = 0;
    for (int32_t i = 0; i < n; ++i) {
        const int32_t split = i % kSplitFrames;
        if (split == 0) {
            ahead = n - i < kSplitFrames ? n - i : kSplitFrames;
            stored = 0;
            m_Splitter.ProcessBlock(m_pMono.get() + i, ahead, bands);
        }
        m_dMonoSample = m_pMono[i];
        m_dTime += m_dSamplePeriod;
        const double beat = m_BeatList.Due(m_dTime, m_dSamplePeriod);
        if (beat != 0) {
            StartBeat();
            if (m_pBeatObserver != nullptr)
                m_pBeatObserver->OnBeat(beat, m_dBestPeriod);
        }
        if (m_nClickRemaining != 0 && m_pClick != nullptr) {
            m_dClickSample = m_pClick[m_nClickLength - m_nClickRemaining] * m_dClickVolume;
            m_nClickRemaining -= 1;
        } else {
            m_dClickSample = 0;
        }
        frame[0] = static_cast<float>(m_dClickSample);
        if (split + 1 - stored == m_Meters[0].m_nCountdown || split + 1 == ahead) {
            BandStep(stored, split + 1);
            stored = split + 1;
        }
        if (m_dTime - m_dLastAnalysis > m_dUpdateInterval)
            Analyse();
        if (m_bFreqModulation != 0)
            m_BandPass.Filter(m_ClickFrame.m_Channels.Data(), 1, 1);
        m_dClickSample = frame[0];
        float click = static_cast<float>(m_dClickSample);
        if (m_bFreqModulation != 0)
            click = static_cast<float>(click * 2.0);
        m_pClickTrack[i] = click;
        anyClick = anyClick || click != 0.0f;
    }

    control.Restore();
    if (!anyClick)
        return;
    // A zero click leaves the sample's bits alone (x + 0 would turn -0 into +0).
    for (std::size_t c = 0; c < channels; ++c) {
        float* x = buffer.Channel(c) + first;
        for (int32_t j = 0; j < n; ++j)
            if (m_pClickTrack[j] != 0.0f)
                x[j] = x[j] + m_pClickTrack[j];
    }
}
