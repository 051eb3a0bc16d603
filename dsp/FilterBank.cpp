/*
 * Builds a bank and steps it over blocks, with two shortcuts: sparse filters at a shared position
 * advance in one call, and four dense filters of order 6 run in vector lanes.
 */
#include "dsp/FilterBank.h"

void CFilterBank::Free()
{
    m_pFilters.reset();
    m_nCount = 0;
    m_bSparseTogether = false;
}

void CFilterBank::Create(int32_t count, int32_t order, const double* const* den,
                         const double* const* num)
{
    Free();
    if (count <= 0)
        return;
    m_pFilters = std::make_unique<CIIRFilter[]>(count);
    m_nCount = count;
    for (int32_t i = 0; i < count; ++i)
        m_pFilters[i].ReserveState(order);
    for (int32_t i = 0; i < count; ++i)
        m_pFilters[i].Init(order, den[i], num[i]);
    m_bSparseTogether = true;
    // ProcessSparseTogether takes order and position from filter 0 for the whole group, so one fed
    // filter that is dense or elsewhere rules it out.
    for (int32_t i = 0; i < Fed(); ++i)
        m_bSparseTogether = m_bSparseTogether && m_pFilters[i].Sparse() && m_pFilters[i].Pos() == 0;
}

void CFilterBank::ProcessBlock(const double* x, int32_t n, double* const* out, ESimdPath path)
{
    // The count is tested first because FitsFour reads four filters.
    if (m_nCount == 4 && CIIRFilter::FitsFour(m_pFilters.get())) {
        CIIRFilter::ProcessFour(m_pFilters.get(), x, n, out, path);
        return;
    }
    for (int32_t j = 0; j < n; ++j) {
        Process(x[j]);
        for (int32_t i = 0; i < m_nCount; ++i)
            out[i][j] = m_pFilters[i].Output();
    }
}
