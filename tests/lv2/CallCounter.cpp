/*
 * Puts its own allocation, release, lock and file-opening functions in front of the library's, and
 * each notes its call before passing it on. Notes add to shared atomic totals only while the
 * counting flag is on, whichever thread makes the call. Under AddressSanitizer just operator new
 * and delete are replaced; otherwise the C functions are, and the C++ operators are counted
 * through malloc and free. The totals are never set back to zero, so a caller compares Counted()
 * before and after the stretch it measures.
 */
#include "CallCounter.h"

#include "tests/support/AddressSanitizer.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

std::atomic<bool> g_bCounting{false};
std::atomic<long> g_nAllocations{0}, g_nFrees{0}, g_nLocks{0}, g_nOpens{0};

// Runs inside malloc and pthread_mutex_lock, so it must neither allocate nor lock, or it would
// call itself. Relaxed order is enough for plain tallies.
void Note(std::atomic<long>& counter)
{
    if (g_bCounting.load(std::memory_order_relaxed))
        counter.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

void StartCounting()
{
    g_bCounting = true;
}

void StopCounting()
{
    g_bCounting = false;
}

CallCounts Counted()
{
    return {g_nAllocations.load(), g_nFrees.load(), g_nLocks.load(), g_nOpens.load()};
}

#if CADENZ_UNDER_ASAN

bool CountsEverything()
{
    return false;
}

#include <cstdlib>

void* operator new(std::size_t size)
{
    Note(g_nAllocations);
    // malloc(0) may return null, but operator new has to return a real pointer, so a request for 0
    // bytes becomes 1.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    // Forwards without a note of its own, so one array allocation counts once.
    return operator new(size);
}
void operator delete(void* p) noexcept
{
    if (p != nullptr)
        Note(g_nFrees);
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    operator delete(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    operator delete(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    operator delete(p);
}

#else

#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>

bool CountsEverything()
{
    return true;
}

namespace {

// The functions replaced here, looked up once before any counting.
int (*g_realLock)(pthread_mutex_t*) = nullptr;
int (*g_realOpen)(const char*, int, ...) = nullptr;
int (*g_realOpenAt)(int, const char*, int, ...) = nullptr;
FILE* (*g_realFopen)(const char*, const char*) = nullptr;

template <class F>
F Real(F& slot, const char* name)
{
    // Also resolves on demand, because another static initializer may lock or open before
    // g_bResolved is set up. RTLD_NEXT skips the definition in this program; finding that one
    // would recurse without end.
    if (slot == nullptr)
        slot = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
    return slot;
}

// The mode argument exists only when a file may be created.
int ModeOf(int flags, va_list args)
{
    return (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, int) : 0;
}

// Forces the lookups during static initialization, so that dlsym's own allocations or locks don't
// land in a measured stretch.
[[maybe_unused]] const bool g_bResolved = [] {
    Real(g_realLock, "pthread_mutex_lock");
    Real(g_realOpen, "open");
    Real(g_realOpenAt, "openat");
    Real(g_realFopen, "fopen");
    return true;
}();

}  // namespace

// glibc's own entry points; operator new and delete come here too.
extern "C" {
// Called by name rather than through dlsym, which may itself allocate and so come back into
// malloc.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    Note(g_nAllocations);
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    Note(g_nAllocations);
    return __libc_calloc(count, size);
}

void* realloc(void* p, std::size_t size)
{
    // Counts as one allocation whatever the size, and a block released by the move is not added to
    // the frees.
    Note(g_nAllocations);
    return __libc_realloc(p, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    Note(g_nAllocations);
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    return memalign(alignment, size);
}

int posix_memalign(void** out, std::size_t alignment, std::size_t size)
{
    *out = memalign(alignment, size);
    return *out != nullptr ? 0 : ENOMEM;
}

void free(void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (p != nullptr)
        Note(g_nFrees);
    __libc_free(p);
}

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    Note(g_nLocks);
    return Real(g_realLock, "pthread_mutex_lock")(mutex);
}

int open(const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    Note(g_nOpens);
    return Real(g_realOpen, "open")(path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...)
{
    va_list args;
    va_start(args, flags);
    const int mode = ModeOf(flags, args);
    va_end(args);
    Note(g_nOpens);
    return Real(g_realOpenAt, "openat")(dir, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    Note(g_nOpens);
    return Real(g_realFopen, "fopen")(path, mode);
}
}

#endif
