// The signals whose default action ends the process and that a handler can
// catch, for the handlers that must undo something before the process ends
// (a temporary file, the terminal's echo).
#pragma once

#include <csignal>

namespace telbrix::platform::posix {

// SIGKILL and SIGSTOP cannot be caught; SIGCHLD, SIGWINCH, SIGURG and
// SIGCONT do not end the process; SIGTSTP, SIGTTIN and SIGTTOU only stop it.
inline constexpr int FixedEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

// Calls f with each of them, the real-time signals (counted at run time)
// after the fixed ones.
template <typename F> void ForEachEndingSignal(F f) {
    for (int signal : FixedEndingSignals)
        f(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX && signal < NSIG; ++signal)
        f(signal);
}

} // namespace telbrix::platform::posix
