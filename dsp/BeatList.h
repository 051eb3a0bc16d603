// Beat predictions: agreeing predictions merge and gather weight; a beat
// falls due once a heavy enough prediction is reached by the stream time.
// Thread: one at a time.
#pragma once

#include <cstdint>

class CBeatList {
public:
    static constexpr int32_t kCapacity = 50;

    void Add(double now, double time, double weight);
    // Time of the beat falling due within (now, now + dt), removed; else 0.
    double Due(double now, double dt);
    void Remove(int32_t index);
    // An entry as it stands, appended without merging or decay: a
    // prediction placed by hand. False when the list is full.
    bool Place(double time, double weight);

    int32_t Count() const { return m_nCount; }
    double Time(int32_t i) const { return m_dTimes[i]; }
    double Weight(int32_t i) const { return m_dWeights[i]; }
    // The time of the last beat that fell due; 0 before the first.
    double LastBeat() const { return m_dLastBeat; }

private:
    double m_dLastBeat = 0.0;
    double m_dTimes[kCapacity] = {};
    double m_dWeights[kCapacity] = {};
    int32_t m_nCount = 0;
};
