// Ctrl-C, SIGTERM, SIGHUP and the other signals that end a program
// (SIGQUIT, SIGALRM, SIGUSR1/2, SIGXCPU) mid-run: the unfinished outputs are
// removed and the tool ends by the same signal, so that the shell sees 130,
// 143, 129 and so on, and a script's loop stops as it would for any other
// program.
#pragma once

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "tools/cadenz/output/TempFiles.h"

class CInterruptWatch {
public:
    // Blocks the signals in this thread and in every thread started after
    // it; a thread of its own waits for them. Construct it first.
    explicit CInterruptWatch(CTempFiles& temps);
    CInterruptWatch(const CInterruptWatch&) = delete;
    CInterruptWatch& operator=(const CInterruptWatch&) = delete;
    ~CInterruptWatch();

private:
    void Watch();

    // Sent by the destructor to end the wait; SIGTERM is always blocked here.
    static constexpr int kWakeSignal = SIGTERM;

    CTempFiles& m_temps;
    sigset_t m_signals;
    std::atomic<bool> m_bStopping{false};
    std::thread m_thread;
};
