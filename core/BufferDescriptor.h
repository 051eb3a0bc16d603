// One block of non-interleaved float channels, laid out exactly like
// CadenzBufferDescriptor so that host descriptors can be used in place.
#pragma once

#include <cstdint>

#include "cadenz/cadenz.h"

// Growable array of channel pointers held as exactly three pointers. Its
// storage is allocated with array new; a host's list is only ever read.
class CChannelList {
public:
    CChannelList() = default;
    CChannelList(const CChannelList& other);
    CChannelList(CChannelList&& other) noexcept;
    CChannelList& operator=(const CChannelList&) = delete;
    CChannelList& operator=(CChannelList&&) = delete;
    ~CChannelList();

    std::size_t Size() const { return static_cast<std::size_t>(m_pLast - m_pFirst); }
    float* operator[](std::size_t i) const { return m_pFirst[i]; }
    float** Data() const { return m_pFirst; }
    void PushBack(float* channel);
    void Resize(std::size_t count);  // new entries are null
    void Clear() { m_pLast = m_pFirst; }

private:
    void Reserve(std::size_t capacity);

    float** m_pFirst = nullptr;
    float** m_pLast = nullptr;
    float** m_pEnd = nullptr;
};

class CBufferDescriptor {
public:
    CBufferDescriptor() = default;
    // Copies share the sample arrays; only the channel list is new.
    CBufferDescriptor(const CBufferDescriptor& other) = default;
    CBufferDescriptor(CBufferDescriptor&& other) noexcept = default;
    CBufferDescriptor& operator=(const CBufferDescriptor&) = delete;
    ~CBufferDescriptor() = default;

    static CBufferDescriptor& FromHost(CadenzBufferDescriptor* host)
    {
        return *reinterpret_cast<CBufferDescriptor*>(host);
    }
    CadenzBufferDescriptor* ToHost() { return reinterpret_cast<CadenzBufferDescriptor*>(this); }

    // A descriptor never owns its channel arrays; CAllocatedBuffer
    // (core/AllocatedBuffer.h) holds arrays of its own behind one.

    std::size_t Channels() const { return m_Channels.Size(); }
    float* Channel(std::size_t i) const { return m_Channels[i]; }

    uint8_t m_bReserved = 0;
    CChannelList m_Channels;
    int32_t m_nFrames = 0;
    int32_t m_nFramesDone = 0;
    uint32_t m_nReserved = 0;
};
