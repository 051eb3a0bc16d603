#include "dsp/RMSMeter.h"

#include <cmath>

CRMSMeter::~CRMSMeter()
{
    Free();
}

void CRMSMeter::Free()
{
    delete[] m_pRing;
    delete[] m_pPrefix;
    m_pRing = nullptr;
    m_pPrefix = nullptr;
}

void CRMSMeter::Init(int32_t length, int32_t hop)
{
    Free();
    if (length < 1)
        length = 1;
    if (hop < 1)
        hop = 1;
    m_pRing = new double[length]();
    m_pPrefix = new double[length]();
    m_nLength = length;
    m_nHop = hop;
    m_nCountdown = hop;
    m_nPos = 0;
    m_bReady = 0;
    m_nDirty = length;
}

void CRMSMeter::Measure()
{
    // The prefix before the first changed slot still holds the sums of the
    // same values in the same order, so the total comes out bit for bit.
    const int32_t first = m_nDirty;
    double sum = first == 0 ? 0.0 : m_pPrefix[first - 1];
    for (int32_t k = first; k < m_nLength; ++k) {
        sum += m_pRing[k];
        m_pPrefix[k] = sum;
    }
    m_nDirty = m_nLength;
    m_dValue = std::sqrt(sum / m_nLength);
    m_bReady = 1;
}
