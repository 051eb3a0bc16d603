// How a batch shares the cores it may run on: the files at once, and
// whether each file spreads its stream over threads of its own.
#pragma once

#include <cstddef>

// The cores this process may run on: its CPU affinity mask (taskset, a
// container's cpuset), which can be far fewer than the machine has.
unsigned AllowedCores();

struct BatchSchedule {
    unsigned jobs = 1;           // files processed at once
    bool streamThreads = false;  // each file's stream on the threaded effect
};

// `requestedJobs` 0: one job per allowed core. A file's stream runs on its
// stage threads only while the files at once leave cores idle; with a file
// on every core those threads would buy no time, only the cost of handing
// work between them, so each file runs on one thread (the same bits).
BatchSchedule ScheduleBatch(std::size_t files, unsigned requestedJobs, unsigned cores);
