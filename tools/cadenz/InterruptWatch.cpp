/*
 * Blocks the stop signals and collects them with sigwait on a thread of its own, so the cleanup
 * runs as ordinary code that may take a mutex, which a signal handler must not do.
 */
#include "tools/cadenz/InterruptWatch.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    return set;
}

void Say(const char* text)
{
    // Clears a progress bar that the signal cut short.
    if (::isatty(STDERR_FILENO))
        (void)!::write(STDERR_FILENO, "\r\033[K", 4);
    (void)!::write(STDERR_FILENO, text, std::strlen(text));
}

}  // namespace

CInterruptWatch::CInterruptWatch(CTempFiles& temps) : m_temps(temps)
{
    const sigset_t set = WatchedSignals();
    // New threads inherit this mask, so the watch has to be constructed before the threads that
    // should leave these signals to it.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    m_thread = std::thread([this] { Watch(); });
}

CInterruptWatch::~CInterruptWatch()
{
    // Set before the signal is sent: SIGHUP only wakes sigwait here, and the flag tells Watch that
    // it is no interruption.
    m_bStopping = true;
    pthread_kill(m_thread.native_handle(), SIGHUP);
    m_thread.join();
}

void CInterruptWatch::Watch()
{
    const sigset_t set = WatchedSignals();
    int signal = 0;
    while (sigwait(&set, &signal) != 0) {
    }
    if (m_bStopping)
        return;
    m_temps.RemoveAllAndHold();
    Say("cadenz: interrupted; unfinished outputs removed\n");
    // End by the signal itself, as the shell expects of a program it stopped.
    ::signal(signal, SIG_DFL);
    // While blocked, a raised signal would only stay pending. Should raise return all the same,
    // the exit status carries the signal, 130 for SIGINT (2).
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}
