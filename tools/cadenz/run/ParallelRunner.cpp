#include "tools/cadenz/run/ParallelRunner.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/cadenz/run/AllowedCores.h"

void RunInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job)
{
    if (threads == 0)
        threads = AllowedCores();
    const std::size_t workers = std::min<std::size_t>(threads, count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++)
            job(i);
    };
    if (workers <= 1) {
        work();
        return;
    }
    std::vector<std::jthread> pool;
    for (std::size_t w = 0; w < workers; ++w) {
        try {
            pool.emplace_back(work);
        } catch (const std::system_error&) {
            // No room for another thread (ulimit -v, -u): the ones that
            // started share the files; with none, this thread does them all.
            break;
        }
    }
    if (pool.empty())
        work();
}
