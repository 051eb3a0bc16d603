// The cores a batch may use: its default job count.
#pragma once

// The cores this process may run on: its CPU affinity mask (taskset, a
// container's cpuset), which can be far fewer than the machine has.
unsigned AllowedCores();
