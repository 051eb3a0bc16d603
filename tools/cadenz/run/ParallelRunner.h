// Runs jobs 0 .. count-1 on up to `threads` threads, each job whole on one
// thread; returns when all are done.
#pragma once

#include <cstddef>
#include <functional>

// The job must not throw. `threads` 0 means one per core this process may run on.
void RunInParallel(std::size_t count, unsigned threads, const std::function<void(std::size_t)>& job);
