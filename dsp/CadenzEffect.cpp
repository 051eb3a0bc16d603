#include "dsp/CadenzEffect.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "dsp/DetMath.h"
#include "dsp/FloatControl.h"

namespace {

// Bandwidth and centre of the modulation filter at step o (0..6).
void ModulationRow(int32_t o, int32_t& bandwidth, int32_t& centre)
{
    const double t = (static_cast<double>((1 << o) - 1) / 6.0) + 1;
    bandwidth = static_cast<int32_t>(t * 120);
    centre = static_cast<int32_t>(t * 250);
}

}  // namespace

CCadenzEffect::CCadenzEffect() = default;

CCadenzEffect::~CCadenzEffect()
{
    ReleaseAnalysis();
    delete[] m_pClick;
    m_pClick = nullptr;
    m_ClickFrame.Clear();
}

void CCadenzEffect::FreeBuffers()
{
    for (double*& scores : m_pScores) {
        delete[] scores;
        scores = nullptr;
    }
    delete[] m_pCombined;
    m_pCombined = nullptr;
    delete[] m_pPeriods;
    m_pPeriods = nullptr;
    if (m_pSnapshots != nullptr) {
        for (int j = 0; j < 4; ++j)
            delete[] m_pSnapshots[j];
        delete[] m_pSnapshots;
        m_pSnapshots = nullptr;
    }
    delete[] m_pPhaseAcc;
    m_pPhaseAcc = nullptr;
}

void CCadenzEffect::ReleaseAnalysis()
{
    FreeBuffers();
    for (CRMSMeter& meter : m_Meters)
        meter.Free();
    m_Splitter.Free();
    for (CFilterBank& bank : m_CombBanks)
        bank.Free();
    delete[] m_pScoreLength;
    m_pScoreLength = nullptr;
    delete[] m_pMono;
    m_pMono = nullptr;
    for (double*& band : m_pBands) {
        delete[] band;
        band = nullptr;
    }
    delete[] m_pClickTrack;
    m_pClickTrack = nullptr;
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
        for (double*& scores : m_pScores)
            scores = new double[m]();
        m_pCombined = new double[m]();
        m_pPeriods = new double[m]();
        m_pSnapshots = new double*[4];
        for (int j = 0; j < 4; ++j)
            m_pSnapshots[j] = new double[m]();

        m_nEnvelopeRate = static_cast<int32_t>(p);
        const double drate = rate;
        for (int k = 0; k < 4; ++k) {
            m_dPrevEnergy[k] = 0;
            const int32_t length = static_cast<int32_t>(std::floor(drate * m_dWindowLength / (k + 1)));
            const int32_t hop = static_cast<int32_t>(std::floor(drate / p));
            m_Meters[k].Init(length, hop);
        }
        BuildSplitter();
        BuildCombBanks();
        m_pPhaseAcc = new double[m_nPhaseLength > 0 ? m_nPhaseLength : 1]();
        m_pMono = new double[kScratchFrames];
        for (double*& band : m_pBands)
            band = new double[kSplitFrames];
        m_pClickTrack = new float[kScratchFrames];
        if (m_ClickFrame.Channels() != 1 || m_ClickFrame.m_nFrames != 1)
            m_ClickFrame.Allocate(1, 1);
        m_bAnalysing = true;
    }
    m_dSamplePeriod = 1.0 / rate;
    m_dBandNorm[0] = 1.0;
    m_dBandNorm[1] = 1.0;
    m_dBandNorm[2] = 2.86;
    m_dBandNorm[3] = 6.0;

    delete[] m_pClick;
    m_pClick = new double[2000]();
    m_nClickLength = 2000;
}

uint32_t CCadenzEffect::EnvelopeRateOf(uint32_t rate)
{
    constexpr uint32_t lowest = 150;
    // Divisors up to the square root in turn; past it each divisor is
    // rate / e for a divisor e below 150, the largest e giving the smallest.
    for (uint32_t d = lowest; static_cast<uint64_t>(d) * d <= rate; ++d)
        if (rate % d == 0)
            return d;
    for (uint32_t e = std::min(lowest - 1, rate / lowest); e >= 1; --e)
        if (rate % e == 0)
            return rate / e;
    return 0;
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
    for (int k = 0; k < 4; ++k)
        doubles += std::max<uint64_t>(
            1, static_cast<uint64_t>(std::floor(drate * m_dWindowLength / (k + 1))));
    // Four banks of M lines with their two coefficient arrays, and the table
    // the banks are built from; the splitter's four filters of order 6.
    doubles += 4 * m * line * 3 + 2 * m * line + 4 * 7 * 3;
    doubles += phase + kScratchFrames + 4 * kSplitFrames;
    // Lags and score lengths; each resonator's tap indices (at most three).
    const uint64_t ints = 2 * m + 4 * m * 3 + 4 * 7 * 2;
    const uint64_t floats = kScratchFrames;
    return doubles * sizeof(double) + ints * sizeof(int32_t) + floats * sizeof(float);
}

// The band step's meter stores for frames [from, to) of the current stretch
// of splitter outputs, then, if they end on an envelope step, that step.
void CCadenzEffect::BandStep(int32_t from, int32_t to)
{
    CRMSMeter* due[4];
    int count = 0;
    for (int k = 0; k < 4; ++k)
        if (m_Meters[k].StoreRun(m_pBands[k] + from, to - from))
            due[count++] = &m_Meters[k];
    if (count == 0)
        return;
    CRMSMeter::MeasureAll(due, count);
    for (int k = 0; k < 4; ++k) {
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
    m_nModStep += m_nModDir;
    const int32_t o = m_nModStep;
    m_nClickRemaining = m_nClickLength;
    ModulationRow(o, m_BandPass.m_nBandwidth, m_BandPass.m_nCenterFreq);
    if (o > 5 || o == 0)
        m_nModDir = -m_nModDir;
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
            m_Splitter.ProcessBlock(m_pMono + i, ahead, m_pBands);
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
