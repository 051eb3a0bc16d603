// The stream time and the time of the last analysis cycle: advanced one
// sample period per frame, a cycle due on the first frame past each
// update interval.
// In: one Tick per frame. Out: the time, and whether a cycle is due.
// Thread: whichever runs the frames; a copy may run ahead on another
// thread to find where the cycles fall (engine/ does).
#pragma once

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

    double Time() const { return m_dTime; }
    double LastAnalysis() const { return m_dLastAnalysis; }
    double SamplePeriod() const { return m_dSamplePeriod; }

private:
    double m_dTime = 0.0;
    double m_dLastAnalysis = 0.0;
    double m_dSamplePeriod = 0.0;
};
