// Windowed RMS of the last L inputs, one value every H inputs.
#pragma once

#include <cstdint>

class CRMSMeter {
public:
    CRMSMeter() = default;
    ~CRMSMeter();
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
    void Measure();
    // Measure on several meters at once; their sums overlap in time.
    static void MeasureAll(CRMSMeter* const* meters, int count);
    double Take()
    {
        m_bReady = 0;
        return m_dValue;
    }
    void Free();

    int32_t m_bReady = 0;
    double* m_pRing = nullptr;
    double m_dValue = 0.0;
    int32_t m_nLength = 0;
    int32_t m_nHop = 0;
    int32_t m_nPos = 0;
    int32_t m_nCountdown = 0;

private:
    void Finish(double sum);

    // Running sums of the ring from slot 0, in summing order, so that a
    // window sum only redoes the part from the first slot changed since.
    double* m_pPrefix = nullptr;
    int32_t m_nDirty = 0;
};
