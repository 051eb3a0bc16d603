// General recursive filter on a rotating state line of N+1 slots, with a
// dense path (every coefficient) and a sparse path (one feedforward and one
// feedback tap) so that a long comb costs a few operations per step.
#pragma once

#include <cstdint>

class CIIRFilter {
public:
    CIIRFilter() = default;
    ~CIIRFilter();
    CIIRFilter(const CIIRFilter&) = delete;
    CIIRFilter& operator=(const CIIRFilter&) = delete;

    // Copies den[0..order] and num[0..order]; den[0] is taken as 1.
    void Init(int32_t order, const double* den, const double* num);
    void Reset();
    void Process(double x)
    {
        if (m_bSparse != 0)
            ProcessSparse(x);
        else
            ProcessDense(x);
    }
    // Newly allocated copy of the line, oldest slot first; the caller frees it.
    double* Snapshot() const;
    // The same values written into out[0..N], without allocating.
    void SnapshotInto(double* out) const;
    // Slot s of the line as Snapshot would order it.
    double SnapshotAt(int32_t s) const
    {
        int32_t k = m_nPos + s;
        if (k > m_nOrder)
            k -= m_nOrder + 1;
        return m_pState[k];
    }
    void Free();

    double m_dOutput = 0.0;
    double* m_pState = nullptr;
    int32_t m_nOrder = 0;
    double* m_pDen = nullptr;
    double* m_pNum = nullptr;
    int32_t m_bSparse = 0;
    int32_t m_nDenTaps = 0;
    int32_t m_nNumTaps = 0;
    int32_t* m_pDenIdx = nullptr;
    int32_t* m_pNumIdx = nullptr;
    int32_t m_nPos = 0;

private:
    int32_t Slot(int32_t k) const
    {
        int32_t s = m_nPos + k;
        if (s > m_nOrder)
            s -= m_nOrder + 1;
        return s;
    }

    void ProcessDense(double x)
    {
        const int32_t n = m_nOrder;
        double* state = m_pState;
        const int32_t p = m_nPos;
        state[p] += m_pNum[0] * x;
        const double y = state[p];
        m_dOutput = y;
        for (int32_t k = 1; k < n; ++k) {
            const int32_t s = Slot(k);
            state[s] += m_pNum[k] * x - m_pDen[k] * y;
        }
        if (n > 0)
            state[Slot(n)] = m_pNum[n] * x - m_pDen[n] * y;
        m_nPos = p + 1 > n ? 0 : p + 1;
    }

    void ProcessSparse(double x)
    {
        const int32_t n = m_nOrder;
        double* state = m_pState;
        const int32_t p = m_nPos;
        state[p == 0 ? n : p - 1] = 0.0;
        if (m_nNumTaps > 0) {
            const int32_t m = m_pNumIdx[0];
            state[Slot(m)] += m_pNum[m] * x;
        }
        const double y = state[p];
        m_dOutput = y;
        if (m_nDenTaps >= 2) {
            const int32_t d = m_pDenIdx[1];
            state[Slot(d)] -= m_pDen[d] * y;
        }
        m_nPos = p + 1 > n ? 0 : p + 1;
    }
};
