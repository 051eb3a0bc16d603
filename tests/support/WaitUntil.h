// Waits for a state a test can observe (a file that grows, a port that
// appears, a process that ended), never for a duration. The limit only
// stops a hung run: it is minutes, so that a machine ten times slower than
// ours with two busy cores still gets there.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>

namespace cadenz::test {

// Long enough for the slowest machine we run on, short of CTest's own
// per-test limit (600 s), so that a hang still fails with its reason.
inline constexpr std::chrono::seconds kStateWaitLimit{240};

// True once `ready()` holds; false when the limit passed first. For states
// with no event to block on (a process's /proc entries, a JACK port, an X
// window). The pause between checks decides nothing: it only keeps a long
// wait from taking a busy core, growing from 1 to 50 ms.
template <class Ready>
bool WaitUntil(Ready ready, std::chrono::steady_clock::duration limit = kStateWaitLimit)
{
    using Clock = std::chrono::steady_clock;
    const auto until = Clock::now() + limit;
    auto pause = std::chrono::milliseconds(1);
    while (!ready()) {
        if (Clock::now() > until)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(50));
    }
    return true;
}

// The message for a wait that ran out: what was awaited, and for how long.
inline std::string NeverHappened(const std::string& what,
                                 std::chrono::steady_clock::duration limit = kStateWaitLimit)
{
    return "waited " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count()) +
           " s for " + what;
}

}  // namespace cadenz::test
