// Beat predictions: agreeing predictions merge and gather weight; a beat
// falls due once a heavy enough prediction is reached by the stream time.
#pragma once

#include <cstdint>

class CBeatList {
public:
    static constexpr int32_t kCapacity = 50;

    void Add(double now, double time, double weight);
    // Time of the beat falling due within (now, now + dt), removed; else 0.
    double Due(double now, double dt);
    void Remove(int32_t index);

    double m_dLastBeat = 0.0;
    double m_dTimes[kCapacity] = {};
    double m_dWeights[kCapacity] = {};
    int32_t m_nCount = 0;
};
