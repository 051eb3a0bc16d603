#include "tools/cadenz/run/InterruptWatch.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace {

// A signal that the tool was started with ignored stays ignored: nohup
// ignores SIGHUP, and a shell's background job SIGINT.
sigset_t WatchedSignals()
{
    sigset_t set;
    sigemptyset(&set);
    // Every signal whose default ends the process and that another process
    // sends; SIGPIPE keeps its default (a reader that quits ends us at
    // once, and unnamed outputs vanish with the process).
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGALRM, SIGUSR1, SIGUSR2, SIGXCPU}) {
        struct sigaction current {};
        if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            sigaddset(&set, signal);
    }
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

CInterruptWatch::CInterruptWatch(CTempFiles& temps) : m_temps(temps), m_signals(WatchedSignals())
{
    // Past `ulimit -f` a write then fails with EFBIG, reported as any write
    // error, instead of a silent core dump.
    ::signal(SIGXFSZ, SIG_IGN);
    // The watch's own wake-up call at the end, whether watched or not.
    sigset_t blocked = m_signals;
    sigaddset(&blocked, kWakeSignal);
    pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
    m_thread = std::thread([this] { Watch(); });
}

CInterruptWatch::~CInterruptWatch()
{
    m_bStopping = true;
    pthread_kill(m_thread.native_handle(), kWakeSignal);
    m_thread.join();
}

void CInterruptWatch::Watch()
{
    sigset_t set = m_signals;
    sigaddset(&set, kWakeSignal);
    int signal = 0;
    for (;;) {
        if (sigwait(&set, &signal) != 0)
            continue;
        if (m_bStopping)
            return;
        if (sigismember(&m_signals, signal))
            break;
    }
    m_temps.RemoveAllAndHold();
    Say("cadenz: interrupted; unfinished outputs removed\n");
    // End by the signal itself, as the shell expects of a program it stopped.
    ::signal(signal, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}
