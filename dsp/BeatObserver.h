// Told of every beat that falls due. Used by tools; hosts never see it.
#pragma once

class CBeatObserver {
public:
    virtual ~CBeatObserver() = default;
    // beatTime: the beat's stream time in seconds; period: the best
    // candidate period of the latest analysis cycle in seconds (0 if none).
    virtual void OnBeat(double beatTime, double period) = 0;
};
