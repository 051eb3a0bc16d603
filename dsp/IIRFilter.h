// General recursive filter on a rotating state line of N+1 slots, with a
// dense path (every coefficient) and a sparse path (one feedforward and one
// feedback tap) so that a long comb costs a few operations per step.
#pragma once

#include <cstdint>
#include <memory>

#include "dsp/SimdPath.h"

// In: one double per step. Out: the output and the state line.
// Thread: one at a time per filter; different filters on different threads.
class CIIRFilter {
public:
    CIIRFilter() = default;
    ~CIIRFilter() = default;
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
    // The line, oldest slot first, written into out[0..N].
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

    // Four dense filters of order 6 (FitsFour), stepped side by side over
    // x[0..n-1], filter i's outputs into out[i]: the same bits as Process,
    // on every vector path (the AVX ones take all four in one register).
    static bool FitsFour(const CIIRFilter* four);
    static void ProcessFour(CIIRFilter* four, const double* x, int32_t n, double* const* out,
                            ESimdPath path);

    // ProcessSparse on filters[0..count-1], all sparse, of one order and at
    // one position (a bank's, fed together): the same operations per filter,
    // the position's slots found once.
    static void ProcessSparseTogether(CIIRFilter* filters, int32_t count, double x)
    {
        if (count <= 0)
            return;
        const int32_t n = filters[0].m_nOrder;
        const int32_t p = filters[0].m_nPos;
        const int32_t prev = p == 0 ? n : p - 1;
        const int32_t next = p + 1 > n ? 0 : p + 1;
        for (int32_t i = 0; i < count; ++i) {
            CIIRFilter& f = filters[i];
            double* state = f.m_pState.get();
            state[prev] = 0.0;
            if (f.m_nFeedTap >= 0)
                state[f.Slot(f.m_nFeedTap)] += f.m_dFeed * x;
            const double y = state[p];
            f.m_dOutput = y;
            if (f.m_nBackTap >= 0)
                state[f.Slot(f.m_nBackTap)] -= f.m_dBack * y;
            f.m_nPos = next;
        }
    }

    double Output() const { return m_dOutput; }
    int32_t Order() const { return m_nOrder; }
    int32_t Pos() const { return m_nPos; }
    bool Sparse() const { return m_bSparse != 0; }
    double Den(int32_t k) const { return m_pDen[k]; }
    double Num(int32_t k) const { return m_pNum[k]; }
    int32_t DenTaps() const { return m_nDenTaps; }
    int32_t NumTaps() const { return m_nNumTaps; }
    // Index i of the nonzero a (b) coefficients, ascending.
    int32_t DenIdx(int32_t i) const { return m_pDenIdx[i]; }
    int32_t NumIdx(int32_t i) const { return m_pNumIdx[i]; }
    // The rotating line, slots 0..N as stored.
    const double* State() const { return m_pState.get(); }

private:
    double m_dOutput = 0.0;
    std::unique_ptr<double[]> m_pState;
    int32_t m_nOrder = 0;
    std::unique_ptr<double[]> m_pDen;
    std::unique_ptr<double[]> m_pNum;
    int32_t m_bSparse = 0;
    int32_t m_nDenTaps = 0;
    int32_t m_nNumTaps = 0;
    std::unique_ptr<int32_t[]> m_pDenIdx;
    std::unique_ptr<int32_t[]> m_pNumIdx;
    int32_t m_nPos = 0;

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
        double* z = m_pState.get();
        const double* b = m_pNum.get();
        const double* a = m_pDen.get();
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
        double* state = m_pState.get();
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
