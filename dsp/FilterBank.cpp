#include "dsp/FilterBank.h"

CFilterBank::~CFilterBank()
{
    Free();
}

void CFilterBank::Free()
{
    delete[] m_pFilters;
    m_pFilters = nullptr;
    m_nCount = 0;
}

void CFilterBank::Create(int32_t count, int32_t order, const double* const* den,
                         const double* const* num)
{
    Free();
    if (count <= 0)
        return;
    m_pFilters = new CIIRFilter[count];
    m_nCount = count;
    for (int32_t i = 0; i < count; ++i)
        m_pFilters[i].Init(order, den[i], num[i]);
}

namespace {

constexpr int kQuadOrder = 6;

// Four dense sixth-order filters stepped side by side: each keeps its own
// operations in its own order, the four chains just overlap in time.
void ProcessQuad(CIIRFilter* filters, const double* x, int32_t n, double* const* out)
{
    constexpr int taps = kQuadOrder + 1;
    double z[4][taps], b[4][taps], a[4][taps];
    for (int f = 0; f < 4; ++f)
        for (int k = 0; k < taps; ++k) {
            z[f][k] = filters[f].m_pState[k];
            b[f][k] = filters[f].m_pNum[k];
            a[f][k] = filters[f].m_pDen[k];
        }
    for (int32_t i = 0; i < n; ++i) {
        const double in = x[i];
        for (int f = 0; f < 4; ++f) {
            const double y = z[f][0] + b[f][0] * in;
            for (int k = 1; k < kQuadOrder; ++k)
                z[f][k - 1] = z[f][k] + (b[f][k] * in - a[f][k] * y);
            z[f][kQuadOrder - 1] = b[f][kQuadOrder] * in - a[f][kQuadOrder] * y;
            z[f][kQuadOrder] = y;
            out[f][i] = y;
        }
    }
    for (int f = 0; f < 4; ++f) {
        for (int k = 0; k < taps; ++k)
            filters[f].m_pState[k] = z[f][k];
        if (n > 0)
            filters[f].m_dOutput = z[f][kQuadOrder];
    }
}

}  // namespace

void CFilterBank::ProcessBlock(const double* x, int32_t n, double* const* out)
{
    bool quad = m_nCount == 4;
    for (int32_t i = 0; quad && i < 4; ++i)
        quad = m_pFilters[i].m_bSparse == 0 && m_pFilters[i].m_nOrder == kQuadOrder &&
               m_pFilters[i].m_nPos == 0;
    if (quad) {
        ProcessQuad(m_pFilters, x, n, out);
        return;
    }
    for (int32_t j = 0; j < n; ++j) {
        Process(x[j]);
        for (int32_t i = 0; i < m_nCount; ++i)
            out[i][j] = m_pFilters[i].m_dOutput;
    }
}
