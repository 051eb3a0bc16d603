// A fixed array of filters of one order, all fed the same input.
// In: one double per step (or a block). Out: each filter's output and line.
// Thread: one at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/IIRFilter.h"

class CFilterBank {
public:
    CFilterBank() = default;
    ~CFilterBank() = default;
    CFilterBank(const CFilterBank&) = delete;
    CFilterBank& operator=(const CFilterBank&) = delete;

    // den[i] and num[i] hold order+1 coefficients of filter i.
    void Create(int32_t count, int32_t order, const double* const* den, const double* const* num);
    // From ten filters up the last one is left unfed (its output stays 0).
    void Process(double x)
    {
        const int32_t fed = Fed();
        if (m_bSparseTogether) {
            CIIRFilter::ProcessSparseTogether(m_pFilters.get(), fed, x);
            return;
        }
        for (int32_t i = 0; i < fed; ++i)
            m_pFilters[i].Process(x);
    }
    // Process over x[0..n-1], filter i's outputs into out[i][0..n-1]; the
    // same values as n calls of Process, on any vector path.
    void ProcessBlock(const double* x, int32_t n, double* const* out,
                      ESimdPath path = ESimdPath::Generic);
    double Output(int32_t index) const { return m_pFilters[index].Output(); }
    const CIIRFilter& Filter(int32_t index) const { return m_pFilters[index]; }
    int32_t Count() const { return m_nCount; }
    // The filters Process feeds: all of them, or all but the last from ten.
    int32_t Fed() const { return m_nCount >= 10 ? m_nCount - 1 : m_nCount; }
    void Free();

private:
    int32_t m_nCount = 0;
    std::unique_ptr<CIIRFilter[]> m_pFilters;
    // Every fed filter sparse, of one order: fed together from position 0,
    // they keep one position (the comb banks).
    bool m_bSparseTogether = false;
};
