// Counts, while switched on, the calls a real-time thread must not make:
// heap allocation and release, mutex locks and file opening. This program
// replaces those functions, so it is an executable of its own.
#pragma once

struct CallCounts {
    long allocations = 0;
    long frees = 0;
    long locks = 0;
    long opens = 0;
};

void StartCounting();
void StopCounting();
CallCounts Counted();
// False where only the C++ allocation functions can be counted (under
// AddressSanitizer, which owns malloc and friends).
bool CountsEverything();
