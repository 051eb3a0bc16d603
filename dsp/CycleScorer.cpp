#include "dsp/CycleScorer.h"

#include <cmath>

#include "dsp/DetMath.h"

using cadenz::dmath::Exp;
using cadenz::dmath::Log;

void CCycleScorer::Init(int32_t count, int32_t envelopeRate, double minPeriod, double maxPeriod,
                        double bandWeight)
{
    FreeBuffers();
    const int32_t m = count;
    m_nCount = m;
    m_nEnvelopeRate = envelopeRate;
    m_dBandWeight = bandWeight;
    m_dBestPeriod = 0.0;
    for (Row& scores : m_pScores)
        scores = std::make_unique<double[]>(m);
    m_pCombined = std::make_unique<double[]>(m);
    m_pPeriods = std::make_unique<double[]>(m);
    for (Row& row : m_pSnapshots)
        row = std::make_unique<double[]>(m);

    const double p = envelopeRate;
    const double logMin = Log(minPeriod);
    const double logMax = Log(maxPeriod);
    for (int32_t i = 0; i < m; ++i)
        m_pPeriods[i] = Exp(logMin + ((logMax - logMin) / m) * i);
    m_nPhaseLength = static_cast<int32_t>(std::floor(p * m_pPeriods[m - 1]));
    m_pPhaseAcc = std::make_unique<double[]>(m_nPhaseLength > 0 ? m_nPhaseLength : 1);
}

void CCycleScorer::FreeBuffers()
{
    for (Row& scores : m_pScores)
        scores.reset();
    m_pCombined.reset();
    m_pPeriods.reset();
    for (Row& row : m_pSnapshots)
        row.reset();
    m_pPhaseAcc.reset();
}

void CCycleScorer::SetEnergies(const double* shares)
{
    m_dEnergySum = 0;
    for (int k = 0; k < kBands; ++k)
        m_dEnergySum += shares[k];
}

int CCycleScorer::Cycle(double t, const CBandAnalyser* bands, int64_t steps)
{
    const int c = ScoreCycle();
    if (c == -1)
        return c;
    m_dBestPeriod = m_pPeriods[c];
    const int32_t n = static_cast<int32_t>(std::floor(m_nEnvelopeRate * m_pPeriods[c]));
    bool phase = false;
    for (int j = 0; j < kBands; ++j) {
        if (!JoinsPhase(j, c))
            continue;
        bands[j].AddLine(c, steps, n, m_pPhaseAcc.get());
        phase = true;
    }
    const int ph = ArgMax(m_pPhaseAcc.get(), n);
    if (phase && ph > 0)
        m_BeatList.Add(t, t + static_cast<double>(ph) / m_nEnvelopeRate, m_pCombined[c]);
    return c;
}

int CCycleScorer::ScoreCycle()
{
    const int32_t m = m_nCount;
    for (int j = 0; j < kBands; ++j) {
        const double* raw = m_pSnapshots[j].get();
        double* scores = m_pScores[j].get();
        scores[0] = raw[0];
        for (int32_t i = 1; i < m - 1; ++i)
            scores[i] = (0.5 * raw[i - 1] + raw[i] + 0.5 * raw[i + 1]) * 0.5;
        scores[m - 1] = raw[m - 1];
        Normalize(scores, m);
    }

    static_assert(kBands == 4, "the bands' scores are summed term by term, in band order");
    for (int32_t i = 0; i < m; ++i)
        m_pCombined[i] = (m_pScores[0][i] + m_pScores[1][i] + m_pScores[2][i] + m_pScores[3][i]) *
                         m_dBandWeight;
    Normalize(m_pCombined.get(), m);
    const int c = ArgMax(m_pCombined.get(), m);

    for (int32_t s = 0; s < m_nPhaseLength; ++s)
        m_pPhaseAcc[s] = 0;
    return c;
}

// A band joins the phase when the winner stands out in it: near its own
// best (normalised scores reach 1) while its scores on the whole stay low,
// so that a band ringing at every period has no say where the beat falls.
bool CCycleScorer::JoinsPhase(int band, int c) const
{
    return m_pScores[band][c] > 0.8 && Mean(m_pScores[band].get(), m_nCount) < 0.5;
}

void CCycleScorer::Normalize(double* v, int n) const
{
    double hi = 0.0;
    double lo = 100000.0;
    for (int i = 0; i < n - 1; ++i) {
        if (v[i] > hi)
            hi = v[i];
        if (v[i] < lo)
            lo = v[i];
    }
    double floor = m_dEnergySum / 300.0;
    if (!(floor > 0.0005))
        floor = 0.0005;
    // hi / 0 is infinite and passes; 0 / 0 is NaN and does not.
    if (hi / lo > 1.5 && hi != 0 && hi > (floor * floor) * (floor * floor)) {
        const double r = std::fabs(lo / hi);
        const double base = ((1 - r) * 0.5 + 0.5) * lo;
        for (int i = 0; i < n - 1; ++i)
            v[i] = (v[i] - base) / (hi - base);
    } else {
        for (int i = 0; i < n - 1; ++i)
            v[i] = 0;
    }
}

int CCycleScorer::ArgMax(const double* v, int n)
{
    int best = -1;
    double hi = 0.0;
    for (int i = 0; i < n; ++i) {
        if (v[i] > hi) {
            hi = v[i];
            best = i;
        }
    }
    return best;
}

double CCycleScorer::Mean(const double* v, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += v[i];
    return sum / n;
}
