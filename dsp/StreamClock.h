// The stream time and the time of the last analysis cycle: advanced one
// sample period per frame, a cycle due on the first frame past each
// update interval.
// In: one Tick per frame. Out: the time, and whether a cycle is due.
// Thread: whichever runs the frames; a copy may run ahead on another
// thread to find where the cycles fall (engine/ does), while the clock
// itself follows (Advance, MarkCycle).
#pragma once

#include <cstdint>

class CStreamClock {
public:
    // Time 0, no cycle yet.
    void Reset(double samplePeriod)
    {
        m_dTime = 0.0;
        m_dLastAnalysis = 0.0;
        m_dSamplePeriod = samplePeriod;
    }
    // One frame on; true when an analysis cycle is due on it, which then
    // counts as the last cycle. The interval is the caller's parameter as
    // it stands.
    bool Tick(double interval)
    {
        m_dTime += m_dSamplePeriod;
        if (!(m_dTime - m_dLastAnalysis > interval))
            return false;
        m_dLastAnalysis = m_dTime;
        return true;
    }

    // Tick for up to n frames, up to the first that a cycle is due on: its
    // index, or n when none is.
    int32_t TickToCycle(int32_t n, double interval)
    {
        const double period = m_dSamplePeriod, last = m_dLastAnalysis;
        double t = m_dTime;
        for (int32_t k = 0; k < n; ++k) {
            t += period;
            if (t - last > interval) {
                m_dTime = m_dLastAnalysis = t;
                return k;
            }
        }
        m_dTime = t;
        return n;
    }
    // Advance for up to n frames, up to the first whose window (time, time
    // + period) reaches past `bound`, as a beat list's Due takes it: its
    // index, or n when none does.
    int32_t AdvanceUntil(int32_t n, double bound)
    {
        const double period = m_dSamplePeriod;
        double t = m_dTime;
        for (int32_t k = 0; k < n; ++k) {
            t += period;
            if (t + period > bound) {
                m_dTime = t;
                return k;
            }
        }
        m_dTime = t;
        return n;
    }
    // Tick for up to n frames, up to the first that a cycle is due on
    // (`cycle` then true) or whose window reaches past `bound` (as
    // AdvanceUntil): its index, or n when there is none.
    int32_t TickUntil(int32_t n, double interval, double bound, bool& cycle)
    {
        const double period = m_dSamplePeriod, last = m_dLastAnalysis;
        double t = m_dTime;
        cycle = false;
        for (int32_t k = 0; k < n; ++k) {
            t += period;
            if (t - last > interval) {
                m_dTime = m_dLastAnalysis = t;
                cycle = true;
                return k;
            }
            if (t + period > bound) {
                m_dTime = t;
                return k;
            }
        }
        m_dTime = t;
        return n;
    }
    // Tick in two halves, for a clock that follows one that ran ahead
    // (TickToCycle) and said where the cycles fall: one frame on, and the
    // cycle due on it.
    void Advance() { m_dTime += m_dSamplePeriod; }
    void MarkCycle() { m_dLastAnalysis = m_dTime; }

    double Time() const { return m_dTime; }
    double LastAnalysis() const { return m_dLastAnalysis; }
    double SamplePeriod() const { return m_dSamplePeriod; }

private:
    double m_dTime = 0.0;
    double m_dLastAnalysis = 0.0;
    double m_dSamplePeriod = 0.0;
};
