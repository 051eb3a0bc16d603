// Windowed RMS of the last L inputs, one value every H inputs.
#pragma once

#include <cstdint>
#include <memory>

// In: one double per input. Out: a value every H inputs.
// Thread: one at a time.
class CRMSMeter {
public:
    CRMSMeter() = default;
    ~CRMSMeter() = default;
    CRMSMeter(const CRMSMeter&) = delete;
    CRMSMeter& operator=(const CRMSMeter&) = delete;

    void Init(int32_t length, int32_t hop);
    void Push(double x)
    {
        if (Store(x))
            Measure();
    }
    // The first half of Push: true when a value is due, which Measure or
    // MeasureAll must then produce before the next input.
    bool Store(double x)
    {
        m_pRing[m_nPos] = x * x;
        if (m_nPos < m_nDirty)
            m_nDirty = m_nPos;
        if (++m_nPos == m_nLength)
            m_nPos = 0;
        if (--m_nCountdown != 0)
            return false;
        m_nCountdown = m_nHop;
        return true;
    }
    // Store for n inputs at once; they must not run past the next value.
    bool StoreRun(const double* x, int32_t n)
    {
        for (int32_t j = 0; j < n;) {
            const int32_t room = m_nLength - m_nPos;
            const int32_t run = n - j < room ? n - j : room;
            if (m_nPos < m_nDirty)
                m_nDirty = m_nPos;
            double* ring = m_pRing.get() + m_nPos;
            for (int32_t k = 0; k < run; ++k)
                ring[k] = x[j + k] * x[j + k];
            j += run;
            m_nPos += run;
            if (m_nPos == m_nLength)
                m_nPos = 0;
        }
        m_nCountdown -= n;
        if (m_nCountdown != 0)
            return false;
        m_nCountdown = m_nHop;
        return true;
    }
    // Produces the value of every meter whose Store said so; the window sums
    // of several meters overlap in time.
    static void MeasureAll(CRMSMeter* const* meters, int count);
    double Take()
    {
        m_bReady = 0;
        return m_dValue;
    }
    void Free();

    // True when a value has been produced and not yet taken.
    bool Ready() const { return m_bReady != 0; }
    int32_t Length() const { return m_nLength; }
    int32_t Hop() const { return m_nHop; }
    // Inputs left until the next value.
    int32_t Countdown() const { return m_nCountdown; }
    // False before Init and after Free.
    bool HasRing() const { return m_pRing != nullptr; }

private:
    int32_t m_bReady = 0;
    std::unique_ptr<double[]> m_pRing;
    double m_dValue = 0.0;
    int32_t m_nLength = 0;
    int32_t m_nHop = 0;
    int32_t m_nPos = 0;
    int32_t m_nCountdown = 0;

    void Measure();
    void Finish(double sum);

    // Writes run on from m_nPos, so the next sum can start from the running
    // sum of the ring before m_nPos, kept from this one: only the part from
    // the first changed slot is summed again, in the same order.
    int32_t m_nDirty = 0;
    double m_dPrefix = 0.0;
    double m_dTotal = 0.0;
};
