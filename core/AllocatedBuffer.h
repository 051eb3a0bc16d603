// A buffer descriptor over channel arrays of its own, for a block to work in
// rather than the host's. The descriptor never owns what it points to; this
// object owns the arrays and frees them.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/BufferDescriptor.h"

class CAllocatedBuffer {
public:
    // Clear, then one uninitialised array of `frames` floats per channel.
    void Allocate(int channels, int frames)
    {
        Clear();
        for (int c = 0; c < channels; ++c) {
            m_arrays.push_back(std::make_unique_for_overwrite<float[]>(static_cast<std::size_t>(frames)));
            m_descriptor.m_Channels.PushBack(m_arrays.back().get());
        }
        m_descriptor.m_nFrames = frames;
        m_descriptor.m_nFramesDone = 0;
    }
    // Releases every array: no channels, no frames, the flag 0.
    void Clear()
    {
        m_descriptor.m_Channels.Clear();
        m_arrays.clear();
        m_descriptor.m_nFrames = 0;
        m_descriptor.m_nFramesDone = 0;
        m_descriptor.m_bReserved = 0;
    }

    CBufferDescriptor& Descriptor() { return m_descriptor; }

private:
    std::vector<std::unique_ptr<float[]>> m_arrays;
    CBufferDescriptor m_descriptor;
};
