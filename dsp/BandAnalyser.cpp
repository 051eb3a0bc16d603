/*
 * Turns a band's splitter outputs into onsets that drive its comb resonators, and scores each
 * resonator by the fourth powers along its line. In the direct form a finished hop goes through
 * Store, MeasureAll and Step, in that order; in the streaming form StreamStore and StreamFinish
 * append values that StreamStep must take in the same order. Both forms meet in OnsetStep, which
 * keeps the previous value and the step count. The score and line readers choose between the bank
 * and the history by m_bStreaming.
 */
#include "dsp/BandAnalyser.h"

#include <emmintrin.h>

#include <algorithm>

namespace {

double FourthPower(double v)
{
    // Squared twice in this grouping, as the vector loop does it, so that both round alike.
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
    const int32_t pos = f[0]->Pos(), order = f[0]->Order();
    bool shared = true;
    for (int j = 1; j < 8; ++j)
        shared = shared && f[j]->Pos() == pos && f[j]->Order() == order;
    // The vector loop reads the same slot index in all eight lines, which is the same age only if
    // they share position and order.
    if (!shared) {
        for (int j = 0; j < 8; ++j)
            out[j] = FourthPowerSum(*f[j], n[j]);
        return;
    }
    // The lanes run together only as far as the shortest of the eight lengths; the longer ones are
    // finished one by one below.
    int32_t common = n[0];
    for (int j = 1; j < 8; ++j)
        common = n[j] < common ? n[j] : common;
    // A line is a ring of order + 1 slots read from pos. With order 9, pos 7 and common 5, wrap is
    // 3: the first run reads slots 7 to 9, the second 0 and 1. If common is no more than wrap, the
    // second run is empty.
    const int32_t wrap = order + 1 - pos;  // first s that reads slot 0
    const double* line[8];
    for (int j = 0; j < 8; ++j)
        line[j] = f[j]->State();
    // The accumulators as plain locals, not an array a lambda captures, so
    // that they stay in registers instead of going through memory each step.
    __m128d acc0 = _mm_setzero_pd(), acc1 = _mm_setzero_pd();
    __m128d acc2 = _mm_setzero_pd(), acc3 = _mm_setzero_pd();
    const int32_t first = common < wrap ? common : wrap;
    // Slots pos .. pos + first - 1, then 0 .. common - first - 1.
    for (int run = 0; run < 2; ++run) {
        const int32_t from = run == 0 ? pos : 0;
        const int32_t to = run == 0 ? pos + first : common - first;
        for (int32_t k = from; k < to; ++k) {
            __m128d v0 = _mm_loadh_pd(_mm_load_sd(line[0] + k), line[1] + k);
            __m128d v1 = _mm_loadh_pd(_mm_load_sd(line[2] + k), line[3] + k);
            __m128d v2 = _mm_loadh_pd(_mm_load_sd(line[4] + k), line[5] + k);
            __m128d v3 = _mm_loadh_pd(_mm_load_sd(line[6] + k), line[7] + k);
            v0 = _mm_mul_pd(v0, v0);
            v1 = _mm_mul_pd(v1, v1);
            v2 = _mm_mul_pd(v2, v2);
            v3 = _mm_mul_pd(v3, v3);
            acc0 = _mm_add_pd(acc0, _mm_mul_pd(v0, v0));
            acc1 = _mm_add_pd(acc1, _mm_mul_pd(v1, v1));
            acc2 = _mm_add_pd(acc2, _mm_mul_pd(v2, v2));
            acc3 = _mm_add_pd(acc3, _mm_mul_pd(v3, v3));
        }
    }
    const __m128d acc[4] = {acc0, acc1, acc2, acc3};
    double sums[8];
    for (int h = 0; h < 4; ++h) {
        _mm_store_sd(sums + 2 * h, acc[h]);
        _mm_storeh_pd(sums + 2 * h + 1, acc[h]);
    }
    for (int j = 0; j < 8; ++j) {
        // Goes on at the slot where the lanes stopped, so the additions keep the order of
        // FourthPowerSum.
        for (int32_t s = common; s < n[j]; ++s)
            sums[j] += FourthPower(f[j]->SnapshotAt(s));
        out[j] = sums[j];
    }
}

}  // namespace

// Resets the meter and the step state but leaves the comb bank to BuildCombs. The norm is a
// divisor at every step and must not be 0.
void CBandAnalyser::Init(int32_t windowLength, int32_t hop, double norm)
{
    m_Meter.Init(windowLength, hop);
    m_dPrevEnergy = 0.0;
    m_dBandNorm = norm;
    m_nSteps = 0;
    m_nCycleAdditions = 0;
    m_bStreaming = false;
}

void CBandAnalyser::BuildCombs(int32_t count, int32_t order, const double* const* den,
                               const double* const* num, const int32_t* scoreLength)
{
    m_CombBank.Create(count, order, den, num);
    m_pScoreLength = scoreLength;
}

void CBandAnalyser::Free()
{
    m_Meter.Free();
    m_CombBank.Free();
    m_pScoreLength = nullptr;
    m_Chains = CMeterChains();
    m_History = CCombHistory();
    m_Sums.Free();
    m_bStreaming = false;
}

void CBandAnalyser::MeasureAll(CBandAnalyser* const* due, int count)
{
    CRMSMeter* meters[8];
    // The pointer array holds eight, so 11 due bands go as 8 and then 3.
    for (int base = 0; base < count; base += 8) {
        const int n = std::min(8, count - base);
        for (int j = 0; j < n; ++j)
            meters[j] = &due[base + j]->m_Meter;
        CRMSMeter::MeasureAll(meters, n);
    }
}

double CBandAnalyser::OnsetStep(double value)
{
    // With norm 2, a rise from 3 to 5 is an onset of 1; a fall from 5 to 1 is recorded as -2, but
    // the combs hear 0. A value of exactly 0 is recorded as 0 instead of as a fall.
    const double onset = value == 0 ? 0.0 : (value - m_dPrevEnergy) / m_dBandNorm;
    m_dOnset = onset;
    m_dPrevEnergy = value;
    ++m_nSteps;
    return onset > 0 ? onset : 0.0;
}

double CBandAnalyser::Step()
{
    const double e = m_Meter.Take();
    m_CombBank.Process(OnsetStep(e));
    // OnsetStep has already counted this step, so its index is m_nSteps - 1. The bank takes the
    // onset first, so that Add is given the lines with this step in them.
    m_Sums.Add(m_CombBank, m_nSteps - 1);
    return e / m_dBandNorm;
}

bool CBandAnalyser::CanStream() const
{
    // Fresh means no step taken, no value waiting and a whole hop still to go. The chains are set
    // up from window and hop alone, so outputs already stored in the meter would not carry over.
    const bool fresh = !m_bStreaming && m_nSteps == 0 && m_Meter.HasRing() &&
                       m_Meter.Countdown() == m_Meter.Hop() && !m_Meter.Ready();
    return fresh && CCombHistory::Fits(m_CombBank, m_pScoreLength);
}

void CBandAnalyser::StartStreaming(int32_t ringSteps)
{
    m_Chains.Init(m_Meter.Length(), m_Meter.Hop());
    m_History.Init(m_CombBank, m_pScoreLength, ringSteps);
    m_bStreaming = true;
}

void CBandAnalyser::StopStreaming()
{
    // After a streamed step the previous value and the step count have moved on, so the band is no
    // longer fresh and the call does nothing. Outputs stored without completing a step are dropped
    // with the chains.
    if (!m_bStreaming || m_nSteps != 0)
        return;
    m_Chains = CMeterChains();
    m_History = CCombHistory();
    m_bStreaming = false;
}

void CBandAnalyser::StreamStore(const double* x, int32_t n, std::vector<double>& values)
{
    m_Chains.Store(x, n, values);
}

void CBandAnalyser::StreamFinish(std::vector<double>& values)
{
    m_Chains.Finish(values);
}

double CBandAnalyser::StreamStep(double value)
{
    m_History.Step(OnsetStep(value));
    return value / m_dBandNorm;
}

void CBandAnalyser::FourthPowerSums(double* raw) const
{
    if (m_bStreaming) {
        m_History.FourthPowerSums(raw);
        return;
    }
    // Groups of eight over the fed resonators, a short last group
    // overlapping the one before; the last resonator is never fed and sits
    // at a position of its own.
    const int32_t m = m_CombBank.Count();
    const int32_t fed = m - 1;
    int32_t i = 0;
    for (; fed >= 8 && i < fed; i += 8) {
        // With 19 fed resonators the groups start at 0, 8 and 11. Resonators 11 to 15 are summed
        // twice, and the second result simply overwrites an equal one.
        const int32_t at = i + 8 <= fed ? i : fed - 8;
        const CIIRFilter* group[8];
        for (int j = 0; j < 8; ++j)
            group[j] = &m_CombBank.Filter(at + j);
        FourthPowerSums8(group, m_pScoreLength + at, raw + at);
    }
    // Takes just the last resonator if the groups covered the fed ones, or the whole bank if fewer
    // than eight are fed.
    for (i = fed >= 8 ? fed : 0; i < m; ++i)
        raw[i] = FourthPowerSum(m_CombBank.Filter(i), m_pScoreLength[i]);
}

void CBandAnalyser::TakeCycleSums(double* raw)
{
    // Take is tried in the direct form only; when it declines, the lines are summed in full and
    // those additions counted here.
    if (!m_bStreaming && m_Sums.Take(m_nSteps, raw))
        return;
    FourthPowerSums(raw);
    for (int32_t i = 0; i < m_CombBank.Count(); ++i)
        m_nCycleAdditions += m_pScoreLength[i];
}

void CBandAnalyser::AddLine(int32_t c, int64_t steps, int32_t n, double* acc) const
{
    if (m_bStreaming) {
        m_History.LineInto(c, steps, n, acc);
        return;
    }
    // The steps argument is not looked at in this form. Values are added to acc, so the caller
    // clears it first and can gather several bands in it.
    const CIIRFilter& filter = m_CombBank.Filter(c);
    for (int32_t s = 0; s < n; ++s)
        acc[s] += filter.SnapshotAt(s);
}
