// The analysis half of the click effect: band splitter and meters, comb
// resonator banks, and the periodicity cycle that feeds the beat list.
#include <emmintrin.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <vector>

#include "dsp/CadenzEffect.h"
#include "dsp/DetMath.h"
#include "dsp/SplitterCoefficients.h"

using cadenz::dmath::Exp;
using cadenz::dmath::Log;

namespace {

double FourthPower(double v)
{
    return (v * v) * (v * v);
}

// Sum of v^4 over the first n values of a resonator line, oldest first.
double FourthPowerSum(const CIIRFilter& f, int32_t n)
{
    double sum = 0.0;
    for (int32_t s = 0; s < n; ++s)
        sum += FourthPower(f.SnapshotAt(s));
    return sum;
}

// The same for eight resonators at once, two per SSE2 register: each lane
// keeps its own sum in its own order, the chains just overlap in time. Lines
// fed together share their position.
void FourthPowerSums8(const CIIRFilter* const* f, const int32_t* n, double* out)
{
    const int32_t pos = f[0]->m_nPos, order = f[0]->m_nOrder;
    bool shared = true;
    for (int j = 1; j < 8; ++j)
        shared = shared && f[j]->m_nPos == pos && f[j]->m_nOrder == order;
    if (!shared) {
        for (int j = 0; j < 8; ++j)
            out[j] = FourthPowerSum(*f[j], n[j]);
        return;
    }
    int32_t common = n[0];
    for (int j = 1; j < 8; ++j)
        common = n[j] < common ? n[j] : common;
    const int32_t wrap = order + 1 - pos;  // first s that reads slot 0
    const double* line[8];
    for (int j = 0; j < 8; ++j)
        line[j] = f[j]->m_pState;
    __m128d acc[4] = {_mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd()};
    auto step = [&](int32_t k) {
#pragma GCC unroll 4
        for (int h = 0; h < 4; ++h) {
            __m128d v = _mm_loadh_pd(_mm_load_sd(line[2 * h] + k), line[2 * h + 1] + k);
            v = _mm_mul_pd(v, v);
            acc[h] = _mm_add_pd(acc[h], _mm_mul_pd(v, v));
        }
    };
    const int32_t first = common < wrap ? common : wrap;
    for (int32_t s = 0; s < first; ++s)
        step(pos + s);
    for (int32_t s = first; s < common; ++s)
        step(s - wrap);
    double sums[8];
    for (int h = 0; h < 4; ++h) {
        _mm_store_sd(sums + 2 * h, acc[h]);
        _mm_storeh_pd(sums + 2 * h + 1, acc[h]);
    }
    for (int j = 0; j < 8; ++j) {
        for (int32_t s = common; s < n[j]; ++s)
            sums[j] += FourthPower(f[j]->SnapshotAt(s));
        out[j] = sums[j];
    }
}

}  // namespace

void CCadenzEffect::BuildSplitter()
{
    static_assert(std::size(cadenz::kSplitterNum) == kBands);
    const double* den[kBands];
    const double* num[kBands];
    for (int k = 0; k < kBands; ++k) {
        den[k] = cadenz::kSplitterDen[k];
        num[k] = cadenz::kSplitterNum[k];
    }
    m_Splitter.Create(kBands, cadenz::kSplitterOrder, den, num);
}

void CCadenzEffect::BuildCombBanks()
{
    const int32_t m = m_nQuality;
    const double p = m_nEnvelopeRate;
    const double logMin = Log(m_dMinPeriod);
    const double logMax = Log(m_dMaxPeriod);
    std::vector<int32_t> lags(m);
    for (int32_t i = 0; i < m; ++i) {
        m_pPeriods[i] = Exp(logMin + ((logMax - logMin) / m) * i);
        lags[i] = static_cast<int32_t>(std::floor(p * m_pPeriods[i] + 0.001));
    }
    const int32_t order = lags[m - 1];

    std::vector<double> coefficients(static_cast<std::size_t>(2 * m) * (order + 1), 0.0);
    std::vector<const double*> den(m), num(m);
    const double logHalf = Log(0.5);
    for (int32_t i = 0; i < m; ++i) {
        double* a = &coefficients[static_cast<std::size_t>(2 * i) * (order + 1)];
        double* b = a + (order + 1);
        const double alpha = Exp(logHalf * m_pPeriods[i] / m_dHalfLife);
        b[0] = std::sqrt(1 - alpha * alpha);
        a[0] = 1;
        if (lags[i] + 1 <= order)
            a[lags[i] + 1] = -alpha;
        den[i] = a;
        num[i] = b;
    }
    for (CFilterBank& bank : m_CombBanks)
        bank.Create(m, order, den.data(), num.data());

    m_nPhaseLength = static_cast<int32_t>(std::floor(p * m_pPeriods[m - 1]));
    m_pScoreLength = std::make_unique_for_overwrite<int32_t[]>(m);
    for (int32_t i = 0; i < m; ++i)
        m_pScoreLength[i] = static_cast<int32_t>(std::floor(p * m_pPeriods[i]));
}

void CCadenzEffect::Analyse()
{
    const double t = m_dTime;
    m_dLastAnalysis = t;
    const int32_t m = m_nQuality;

    // The resonator lines are read in place, oldest slot first; each row of
    // m_pSnapshots keeps its band's raw energies for the smoothing.
    for (int j = 0; j < kBands; ++j) {
        double* raw = m_pSnapshots[j].get();
        const CFilterBank& bank = m_CombBanks[j];
        // Groups of eight over the fed resonators, a short last group
        // overlapping the one before; the last resonator is never fed and
        // sits at a position of its own.
        const int32_t fed = m - 1;
        int32_t i = 0;
        for (; fed >= 8 && i < fed; i += 8) {
            const int32_t at = i + 8 <= fed ? i : fed - 8;
            const CIIRFilter* group[8];
            for (int j = 0; j < 8; ++j)
                group[j] = &bank.Filter(at + j);
            FourthPowerSums8(group, m_pScoreLength.get() + at, raw + at);
        }
        for (i = fed >= 8 ? fed : 0; i < m; ++i)
            raw[i] = FourthPowerSum(bank.Filter(i), m_pScoreLength[i]);
    }

    const int c = ScoreCycle();
    if (c == -1)
        return;
    m_dBestPeriod = m_pPeriods[c];
    const int32_t n = static_cast<int32_t>(std::floor(m_nEnvelopeRate * m_pPeriods[c]));
    bool phase = false;
    for (int j = 0; j < kBands; ++j) {
        if (!JoinsPhase(j, c))
            continue;
        const CIIRFilter& filter = m_CombBanks[j].Filter(c);
        for (int32_t s = 0; s < n; ++s)
            m_pPhaseAcc[s] += filter.SnapshotAt(s);
        phase = true;
    }
    const int ph = ArgMax(m_pPhaseAcc.get(), n);
    if (phase && ph > 0)
        m_BeatList.Add(t, t + static_cast<double>(ph) / m_nEnvelopeRate, m_pCombined[c]);
}

int CCadenzEffect::ScoreCycle()
{
    const int32_t m = m_nQuality;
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
bool CCadenzEffect::JoinsPhase(int band, int c) const
{
    return m_pScores[band][c] > 0.8 && Mean(m_pScores[band].get(), m_nQuality) < 0.5;
}

void CCadenzEffect::Normalize(double* v, int n)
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

int CCadenzEffect::ArgMax(const double* v, int n)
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

double CCadenzEffect::Mean(const double* v, int n)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += v[i];
    return sum / n;
}
