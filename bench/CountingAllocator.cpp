// Replaces the global allocation functions of the benchmark program to count
// the bytes each stream asks for.
#include "CountingAllocator.h"

#include <cstdlib>
#include <new>

namespace {

std::size_t g_nBytes = 0;

void* Allocate(std::size_t size)
{
    g_nBytes += size;
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

}  // namespace

std::size_t AllocatedBytes()
{
    return g_nBytes;
}

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
