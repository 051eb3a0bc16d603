// Beat predictions: agreeing predictions merge and gather weight; a beat
// falls due once a heavy enough prediction is reached by the stream time.
// Thread: one at a time.
#pragma once

#include <cstdint>
#include <limits>

class CBeatList {
public:
    static constexpr int32_t kCapacity = 50;

    void Add(double now, double time, double weight);
    // Time of the beat falling due within (now, now + dt), removed; else 0.
    // Called every frame: a window that ends before the earliest time at
    // which any entry could fall due is answered here.
    double Due(double now, double dt)
    {
        if (!(now + dt > m_dEarliestDue))
            return 0.0;
        return DueInWindow(now, dt);
    }
    void Remove(int32_t index);
    // An entry as it stands, appended without merging or decay: a
    // prediction placed by hand. False when the list is full.
    bool Place(double time, double weight);

    int32_t Count() const { return m_nCount; }
    double Time(int32_t i) const { return m_dTimes[i]; }
    double Weight(int32_t i) const { return m_dWeights[i]; }
    // No window (now, now + dt) ending at or before this holds a beat due.
    double EarliestDue() const { return m_dEarliestDue; }
    // The time of the last beat that fell due; 0 before the first.
    double LastBeat() const { return m_dLastBeat; }

private:
    double DueInWindow(double now, double dt);
    // Remove without UpdateEarliestDue, for a pass that updates at its end.
    void Erase(int32_t index);
    // m_dEarliestDue from the entries and the last beat, after any change.
    void UpdateEarliestDue();

    double m_dLastBeat = 0.0;
    // The earliest time of the entries heavy enough and far enough from the
    // last beat to fall due: no window ending at or before it holds a beat.
    double m_dEarliestDue = std::numeric_limits<double>::infinity();
    double m_dTimes[kCapacity] = {};
    double m_dWeights[kCapacity] = {};
    int32_t m_nCount = 0;
};
