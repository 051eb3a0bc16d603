// The analysis's setup: the comb banks of the bands from the candidate
// periods, and the bytes the analysis takes.
#include <algorithm>
#include <cmath>
#include <vector>

#include "dsp/CadenzEffect.h"
#include "dsp/DetMath.h"
#include "dsp/SplitterCoefficients.h"

using cadenz::dmath::Exp;
using cadenz::dmath::Log;

void CCadenzEffect::BuildCombBanks()
{
    const int32_t m = m_nQuality;
    const double p = m_nEnvelopeRate;
    const double* periods = m_Stages.m_Cycle.Periods();
    std::vector<int32_t> lags(m);
    for (int32_t i = 0; i < m; ++i)
        lags[i] = static_cast<int32_t>(std::floor(p * periods[i] + 0.001));
    const int32_t order = lags[m - 1];

    std::vector<double> coefficients(static_cast<std::size_t>(2 * m) * (order + 1), 0.0);
    std::vector<const double*> den(m), num(m);
    const double logHalf = Log(0.5);
    for (int32_t i = 0; i < m; ++i) {
        double* a = &coefficients[static_cast<std::size_t>(2 * i) * (order + 1)];
        double* b = a + (order + 1);
        const double alpha = Exp(logHalf * periods[i] / m_dHalfLife);
        b[0] = std::sqrt(1 - alpha * alpha);
        a[0] = 1;
        if (lags[i] + 1 <= order)
            a[lags[i] + 1] = -alpha;
        den[i] = a;
        num[i] = b;
    }
    // A candidate's score covers about its last period of the line.
    m_pScoreLength = std::make_unique_for_overwrite<int32_t[]>(m);
    for (int32_t i = 0; i < m; ++i)
        m_pScoreLength[i] = static_cast<int32_t>(std::floor(p * periods[i]));
    const auto rate = static_cast<uint32_t>(m_nSampleRate), envelopeRate = static_cast<uint32_t>(m_nEnvelopeRate);
    const int32_t pending = SpreadFits(rate, envelopeRate) ? PendingCycles(order + 1, rate, envelopeRate) : 0;
    for (CBandAnalyser& band : m_Stages.m_Bands) {
        band.BuildCombs(m, order, den.data(), num.data(), m_pScoreLength.get());
        band.SpreadCycles(pending);
    }
}

int32_t CCadenzEffect::PendingCycles(int32_t line, uint32_t rate, uint32_t envelopeRate) const
{
    const double drate = rate;
    const auto hop = static_cast<int32_t>(std::floor(drate / envelopeRate));
    return CCycleSums::Capacity(line, hop, m_dUpdateInterval, drate);
}

uint64_t CCadenzEffect::AnalysisBytes(uint32_t rate, uint32_t envelopeRate) const
{
    const uint64_t bytes = FixedBytes(rate, envelopeRate);
    return SpreadFits(rate, envelopeRate) ? bytes + SpreadBytes(rate, envelopeRate) : bytes;
}

bool CCadenzEffect::SpreadFits(uint32_t rate, uint32_t envelopeRate) const
{
    return FixedBytes(rate, envelopeRate) + SpreadBytes(rate, envelopeRate) <= kMaxAnalysisBytes;
}

uint64_t CCadenzEffect::LineSlots(uint32_t envelopeRate) const
{
    const double p = envelopeRate;
    const double logMin = Log(m_dMinPeriod);
    const double logMax = Log(m_dMaxPeriod);
    const double longest = Exp(logMin + ((logMax - logMin) / m_nQuality) * (m_nQuality - 1));
    return static_cast<uint64_t>(std::floor(p * longest + 0.001)) + 1;
}

uint64_t CCadenzEffect::SpreadBytes(uint32_t rate, uint32_t envelopeRate) const
{
    const auto line = static_cast<int32_t>(LineSlots(envelopeRate));
    return kBands * CCycleSums::Bytes(m_nQuality, PendingCycles(line, rate, envelopeRate));
}

uint64_t CCadenzEffect::FixedBytes(uint32_t rate, uint32_t envelopeRate) const
{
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
    // The phase; the mono mix of a piece and band outputs of one stretch.
    doubles += phase + CBandSplitter::kScratchDoubles;
    // Lags and score lengths; each resonator's tap indices (at most three).
    const uint64_t ints = 2 * m + kBands * m * 3 + kBands * splitTaps * 2;
    const uint64_t floats = CClickVoice::kTrackFrames;
    return doubles * sizeof(double) + ints * sizeof(int32_t) + floats * sizeof(float);
}
