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
