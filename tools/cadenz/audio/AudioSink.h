// Where the stream's mixed output goes, block by block.
#pragma once

#include <cstdint>

class CAudioSink {
public:
    virtual ~CAudioSink() = default;
    // The input frames as they go into the stream, before their mix comes out.
    virtual void Dry(const float* /*interleaved*/, int64_t /*frames*/) {}
    // False when Dry does nothing, so that a stream need not keep the input.
    virtual bool WantsDry() const { return false; }
    virtual void Write(const float* interleaved, int64_t frames) = 0;
    // Whether Restart can take back what was written: a file, not a stream.
    virtual bool CanRestart() const { return false; }
    // Drops everything written so far; the output starts afresh.
    virtual void Restart() {}
};

// --no-audio: the analysis runs, the mix goes nowhere.
class CNullSink : public CAudioSink {
public:
    void Write(const float* /*interleaved*/, int64_t /*frames*/) override {}
};
