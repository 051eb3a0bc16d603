#include "tools/cadenz/run/JobLimit.h"

#include <sys/resource.h>

#include <algorithm>

namespace {

// Descriptors one running file may hold at most, with room to spare.
constexpr rlim_t kPerJob = 8;
// Held back for standard streams, the libraries and the settings files.
constexpr rlim_t kReserved = 16;

}  // namespace

unsigned BoundJobs(unsigned asked)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::max(asked, 1u);
    const rlim_t room = limit.rlim_cur > kReserved + kPerJob ? (limit.rlim_cur - kReserved) / kPerJob : 1;
    return static_cast<unsigned>(std::max<rlim_t>(1, std::min<rlim_t>(asked, room)));
}
