/*
 * Implements the channel pointer list and ties it to the host's record layout. The list owns its
 * pointer storage but not the sample arrays the pointers lead to. PushBack and Resize both grow
 * through Reserve, which may move the storage, so a pointer from Data() can go stale after either.
 */
#include "core/BufferDescriptor.h"

#include <cstddef>
#include <utility>

#include "core/Layout.h"

// FromHost and ToHost reinterpret one type as the other, so a difference in size or offset has to
// stop the build.
static_assert(sizeof(CChannelList) == sizeof(CadenzChannelList));
static_assert(sizeof(CBufferDescriptor) == sizeof(CadenzBufferDescriptor));
static_assert(offsetof(CBufferDescriptor, m_Channels) ==
              offsetof(CadenzBufferDescriptor, m_Channels));
static_assert(offsetof(CBufferDescriptor, m_nFrames) ==
              offsetof(CadenzBufferDescriptor, m_nFrames));
static_assert(offsetof(CBufferDescriptor, m_nFramesDone) ==
              offsetof(CadenzBufferDescriptor, m_nFramesDone));
static_assert(offsetof(CBufferDescriptor, m_nReserved) ==
              offsetof(CadenzBufferDescriptor, m_nReserved));

CChannelList::CChannelList(const CChannelList& other)
{
    Reserve(other.Size());
    for (std::size_t i = 0; i < other.Size(); ++i)
        m_pFirst[i] = other.m_pFirst[i];
    m_pLast = m_pFirst + other.Size();
}

// The source is left with three null pointers, so its destructor frees nothing.
CChannelList::CChannelList(CChannelList&& other) noexcept
    : m_pFirst(std::exchange(other.m_pFirst, nullptr)),
      m_pLast(std::exchange(other.m_pLast, nullptr)),
      m_pEnd(std::exchange(other.m_pEnd, nullptr))
{
}

CChannelList::~CChannelList()
{
    delete[] m_pFirst;
}

void CChannelList::Reserve(std::size_t capacity)
{
    // Taken before the old storage goes, because m_pLast has to be rebuilt from it.
    const std::size_t size = Size();
    if (capacity <= static_cast<std::size_t>(m_pEnd - m_pFirst))
        return;
    float** storage = new float*[capacity];
    for (std::size_t i = 0; i < size; ++i)
        storage[i] = m_pFirst[i];
    delete[] m_pFirst;
    m_pFirst = storage;
    m_pLast = storage + size;
    m_pEnd = storage + capacity;
}

void CChannelList::PushBack(float* channel)
{
    // Capacity doubles when full: 1, 2, 4, 8.
    if (m_pLast == m_pEnd)
        Reserve(Size() == 0 ? 1 : Size() * 2);
    *m_pLast++ = channel;
}

void CChannelList::Resize(std::size_t count)
{
    // Does nothing when shrinking; the storage is kept and only m_pLast moves back.
    Reserve(count);
    for (std::size_t i = Size(); i < count; ++i)
        m_pFirst[i] = nullptr;
    m_pLast = m_pFirst + count;
}
