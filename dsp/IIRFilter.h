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
    // Allocates the state line ahead of Init, which then keeps it: a bank
    // reserves all its lines first so that they lie close together.
    void ReserveState(int32_t order);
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
    // The two taps of the sparse path, kept at hand (-1: none).
    int32_t m_nFeedTap = -1;
    int32_t m_nBackTap = -1;
    double m_dFeed = 0.0;
    double m_dBack = 0.0;

    int32_t Slot(int32_t k) const
    {
        int32_t s = m_nPos + k;
        if (s > m_nOrder)
            s -= m_nOrder + 1;
        return s;
    }

    // The dense path keeps P at 0 and shifts the line instead of rotating
    // it: the same operations on the same values, in a fixed layout the
    // compiler can unroll. Slot N then holds the newest output, as it does
    // on the rotating line.
    void ProcessDense(double x)
    {
        if (m_nOrder == 6)
            ShiftDense<6>(x);
        else
            ShiftDense<0>(x);
    }

    template <int Fixed>
    void ShiftDense(double x)
    {
        const int32_t n = Fixed > 0 ? Fixed : m_nOrder;
        double* z = m_pState;
        const double* b = m_pNum;
        const double* a = m_pDen;
        z[0] += b[0] * x;
        const double y = z[0];
        m_dOutput = y;
        if (n == 0)
            return;
        for (int32_t k = 1; k < n; ++k)
            z[k - 1] = z[k] + (b[k] * x - a[k] * y);
        z[n - 1] = b[n] * x - a[n] * y;
        z[n] = y;
    }

    void ProcessSparse(double x)
    {
        const int32_t n = m_nOrder;
        double* state = m_pState;
        const int32_t p = m_nPos;
        state[p == 0 ? n : p - 1] = 0.0;
        if (m_nFeedTap >= 0)
            state[Slot(m_nFeedTap)] += m_dFeed * x;
        const double y = state[p];
        m_dOutput = y;
        if (m_nBackTap >= 0)
            state[Slot(m_nBackTap)] -= m_dBack * y;
        m_nPos = p + 1 > n ? 0 : p + 1;
    }
};
