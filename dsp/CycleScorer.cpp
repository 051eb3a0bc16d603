#include "dsp/CycleScorer.h"

#include <emmintrin.h>

#include <cmath>

#if defined(__x86_64__) && !defined(_WIN32)
#include <immintrin.h>
#define CADENZ_WIDE_PATHS 1
#endif

#include "dsp/DetMath.h"

using cadenz::dmath::Exp;
using cadenz::dmath::Log;

namespace {

// v[i] = (v[i] - base) / range over [0, n), two entries to a register.
void Rescale(double* v, int n, double base, double range)
{
    const __m128d base2 = _mm_set1_pd(base);
    const __m128d range2 = _mm_set1_pd(range);
    int i = 0;
    for (; i + 2 <= n; i += 2)
        _mm_storeu_pd(v + i, _mm_div_pd(_mm_sub_pd(_mm_loadu_pd(v + i), base2), range2));
    for (; i < n; ++i)
        v[i] = (v[i] - base) / range;
}

#ifdef CADENZ_WIDE_PATHS
// The same four to a register: the divisions take half the time.
__attribute__((target("avx2"))) void RescaleAvx2(double* v, int n, double base, double range)
{
    const __m256d base4 = _mm256_set1_pd(base);
    const __m256d range4 = _mm256_set1_pd(range);
    int i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(v + i, _mm256_div_pd(_mm256_sub_pd(_mm256_loadu_pd(v + i), base4), range4));
    Rescale(v + i, n - i, base, range);
}
#endif

}  // namespace

void CCycleScorer::Init(int32_t count, int32_t envelopeRate, double minPeriod, double maxPeriod,
                        double bandWeight)
{
    FreeBuffers();
    const int32_t m = count;
    m_nCount = m;
    m_nEnvelopeRate = envelopeRate;
    m_dBandWeight = bandWeight;
    m_dBestPeriod = 0.0;
    m_path = WidestSimdPath();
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

int32_t CCycleScorer::AdvanceToBeat(CStreamClock& clock, int32_t n, double& beat)
{
    for (int32_t done = 0; done < n;) {
        const int32_t k = clock.AdvanceUntil(n - done, m_BeatList.EarliestDue());
        if (k == n - done)
            break;
        done += k + 1;
        beat = m_BeatList.Due(clock.Time(), clock.SamplePeriod());
        if (beat != 0)
            return done;
    }
    beat = 0.0;
    return n;
}

int CCycleScorer::ScoreCycle()
{
    const int32_t m = m_nCount;
    // Two candidates to a register, each with the scalar operations in order.
    const __m128d half = _mm_set1_pd(0.5);
    for (int j = 0; j < kBands; ++j) {
        const double* raw = m_pSnapshots[j].get();
        double* scores = m_pScores[j].get();
        scores[0] = raw[0];
        int32_t i = 1;
        for (; i + 2 <= m - 1; i += 2) {
            const __m128d before = _mm_loadu_pd(raw + i - 1);
            const __m128d at = _mm_loadu_pd(raw + i);
            const __m128d after = _mm_loadu_pd(raw + i + 1);
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(half, before), at), _mm_mul_pd(half, after));
            _mm_storeu_pd(scores + i, _mm_mul_pd(sum, half));
        }
        for (; i < m - 1; ++i)
            scores[i] = (0.5 * raw[i - 1] + raw[i] + 0.5 * raw[i + 1]) * 0.5;
        scores[m - 1] = raw[m - 1];
        Normalize(scores, m);
    }

    static_assert(kBands == 4, "the bands' scores are summed term by term, in band order");
    const double* s0 = m_pScores[0].get();
    const double* s1 = m_pScores[1].get();
    const double* s2 = m_pScores[2].get();
    const double* s3 = m_pScores[3].get();
    double* combined = m_pCombined.get();
    const __m128d weight = _mm_set1_pd(m_dBandWeight);
    int32_t i = 0;
    for (; i + 2 <= m; i += 2) {
        const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_add_pd(_mm_loadu_pd(s0 + i), _mm_loadu_pd(s1 + i)),
                                                  _mm_loadu_pd(s2 + i)),
                                       _mm_loadu_pd(s3 + i));
        _mm_storeu_pd(combined + i, _mm_mul_pd(sum, weight));
    }
    for (; i < m; ++i)
        combined[i] = (s0[i] + s1[i] + s2[i] + s3[i]) * m_dBandWeight;
    Normalize(combined, m);
    const int c = ArgMax(combined, m);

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
    // hi and lo as the scan in order finds them (`v > hi`, `v < lo`, which
    // pass NaNs over), two lanes at a time: maxpd and minpd keep their
    // second operand on a NaN or a tie. Each value's bits are fixed by its
    // value but for a zero, whose sign the first zero in order gives.
    const int count = n - 1;
    __m128d hi2 = _mm_setzero_pd();
    __m128d lo2 = _mm_set1_pd(100000.0);
    int i = 0;
    for (; i + 2 <= count; i += 2) {
        const __m128d x = _mm_loadu_pd(v + i);
        hi2 = _mm_max_pd(x, hi2);
        lo2 = _mm_min_pd(x, lo2);
    }
    hi2 = _mm_max_sd(_mm_unpackhi_pd(hi2, hi2), hi2);
    lo2 = _mm_min_sd(_mm_unpackhi_pd(lo2, lo2), lo2);
    for (; i < count; ++i) {
        const __m128d x = _mm_load_sd(v + i);
        hi2 = _mm_max_sd(x, hi2);
        lo2 = _mm_min_sd(x, lo2);
    }
    const double hi = _mm_cvtsd_f64(hi2);
    double lo = _mm_cvtsd_f64(lo2);
    if (lo == 0.0) {
        for (i = 0; i < count && !(v[i] == 0.0); ++i) {
        }
        lo = v[i];
    }
    double floor = m_dEnergySum / 300.0;
    if (!(floor > 0.0005))
        floor = 0.0005;
    // hi / 0 is infinite and passes; 0 / 0 is NaN and does not.
    if (hi / lo > 1.5 && hi != 0 && hi > (floor * floor) * (floor * floor)) {
        const double r = std::fabs(lo / hi);
        const double base = ((1 - r) * 0.5 + 0.5) * lo;
#ifdef CADENZ_WIDE_PATHS
        if (m_path != ESimdPath::Generic) {
            RescaleAvx2(v, count, base, hi - base);
            return;
        }
#endif
        Rescale(v, count, base, hi - base);
    } else {
        for (i = 0; i < count; ++i)
            v[i] = 0;
    }
}

void CCycleScorer::UsePath(ESimdPath path)
{
    if (CpuRuns(path))
        m_path = path;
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
