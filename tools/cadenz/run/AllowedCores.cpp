#include "tools/cadenz/run/AllowedCores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>

unsigned AllowedCores()
{
    // A set sized for the machine's processors, not the fixed 1024 of cpu_set_t.
    const unsigned configured = std::max(1u, std::thread::hardware_concurrency());
    for (std::size_t count = std::max(configured, 1024u); count <= (1u << 20); count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr)
            break;
        const std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> owned(set, [](cpu_set_t* s) { CPU_FREE(s); });
        const std::size_t bytes = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(bytes, set);
        if (::sched_getaffinity(0, bytes, set) == 0)
            return std::max(1, CPU_COUNT_S(bytes, set));
        if (errno != EINVAL)  // EINVAL: the kernel's mask is larger than this set
            break;
    }
    return configured;
}
