#include "dsp/IIRFilter.h"

CIIRFilter::~CIIRFilter()
{
    Free();
}

void CIIRFilter::Free()
{
    delete[] m_pState;
    delete[] m_pDen;
    delete[] m_pNum;
    delete[] m_pDenIdx;
    delete[] m_pNumIdx;
    m_pState = m_pDen = m_pNum = nullptr;
    m_pDenIdx = m_pNumIdx = nullptr;
    m_nDenTaps = m_nNumTaps = 0;
}

void CIIRFilter::ReserveState(int32_t order)
{
    if (order < 0)
        order = 0;
    if (m_pState != nullptr && m_nOrder == order)
        return;
    Free();
    m_pState = new double[order + 1];
    m_nOrder = order;
}

void CIIRFilter::Init(int32_t order, const double* den, const double* num)
{
    if (order < 0)
        order = 0;
    double* state = m_pState != nullptr && m_nOrder == order ? m_pState : nullptr;
    m_pState = nullptr;
    Free();
    m_nOrder = order;
    const int32_t size = order + 1;
    m_pState = state != nullptr ? state : new double[size];
    m_pDen = new double[size];
    m_pNum = new double[size];
    m_nDenTaps = m_nNumTaps = 0;
    for (int32_t k = 0; k < size; ++k) {
        m_pDen[k] = den[k];
        m_pNum[k] = num[k];
        if (den[k] != 0.0)
            ++m_nDenTaps;
        if (num[k] != 0.0)
            ++m_nNumTaps;
    }
    m_pDenIdx = new int32_t[m_nDenTaps > 0 ? m_nDenTaps : 1];
    m_pNumIdx = new int32_t[m_nNumTaps > 0 ? m_nNumTaps : 1];
    for (int32_t k = 0, d = 0, n = 0; k < size; ++k) {
        if (den[k] != 0.0)
            m_pDenIdx[d++] = k;
        if (num[k] != 0.0)
            m_pNumIdx[n++] = k;
    }
    m_bSparse = m_nDenTaps + m_nNumTaps < order ? 1 : 0;
    m_nFeedTap = m_nNumTaps > 0 ? m_pNumIdx[0] : -1;
    m_dFeed = m_nFeedTap >= 0 ? m_pNum[m_nFeedTap] : 0.0;
    m_nBackTap = m_nDenTaps >= 2 ? m_pDenIdx[1] : -1;
    m_dBack = m_nBackTap >= 0 ? m_pDen[m_nBackTap] : 0.0;
    Reset();
}

void CIIRFilter::Reset()
{
    m_dOutput = 0.0;
    for (int32_t k = 0; k <= m_nOrder && m_pState != nullptr; ++k)
        m_pState[k] = 0.0;
    m_nPos = 0;
}

double* CIIRFilter::Snapshot() const
{
    double* copy = new double[m_nOrder + 1];
    SnapshotInto(copy);
    return copy;
}

void CIIRFilter::SnapshotInto(double* out) const
{
    int32_t s = 0;
    for (int32_t k = m_nPos; k <= m_nOrder; ++k)
        out[s++] = m_pState[k];
    for (int32_t k = 0; k < m_nPos; ++k)
        out[s++] = m_pState[k];
}
