// What the console front end needs from POSIX: whether the standard streams
// are terminals, the current directory, and typing without echo.
#include "../src/internal.h"

#include <csignal>
#include <cstddef>
#include <termios.h>
#include <unistd.h>

namespace telbrix::platform::detail {

bool StandardInputIsTerminal() {
    return ::isatty(0) == 1;
}

bool StandardOutputIsTerminal() {
    return ::isatty(1) == 1;
}

std::string HostCurrentDirectory() {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

namespace {

// The terminal's echo is off while a secret is typed, and on again however
// the reading ends: a signal that ends the process (Ctrl-C) switches it back
// first, then takes its earlier action.
constexpr int EchoSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::size_t EchoSignalCount = sizeof EchoSignals / sizeof EchoSignals[0];
termios savedTerminal{};
volatile std::sig_atomic_t echoSwitchedOff = 0;
struct sigaction previousEchoActions[EchoSignalCount];

void RestoreEchoOnSignal(int signal) {
    if (echoSwitchedOff) ::tcsetattr(0, TCSANOW, &savedTerminal);
    echoSwitchedOff = 0;
    for (std::size_t i = 0; i < EchoSignalCount; ++i)
        if (EchoSignals[i] == signal) ::sigaction(signal, &previousEchoActions[i], nullptr);
    ::raise(signal);
}

} // namespace

HiddenTyping::HiddenTyping() {
    if (::tcgetattr(0, &savedTerminal) != 0) return;
    for (std::size_t i = 0; i < EchoSignalCount; ++i) {
        ::sigaction(EchoSignals[i], nullptr, &previousEchoActions[i]);
        if (previousEchoActions[i].sa_handler == SIG_IGN) continue;
        struct sigaction action {};
        action.sa_handler = RestoreEchoOnSignal;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(EchoSignals[i], &action, nullptr);
    }
    termios quiet = savedTerminal;
    // No echo of the characters; the line end still shows.
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    echoSwitchedOff = 1;
    active_ = ::tcsetattr(0, TCSAFLUSH, &quiet) == 0;
}

HiddenTyping::~HiddenTyping() {
    if (active_) ::tcsetattr(0, TCSANOW, &savedTerminal);
    echoSwitchedOff = 0;
    for (std::size_t i = 0; i < EchoSignalCount; ++i)
        ::sigaction(EchoSignals[i], &previousEchoActions[i], nullptr);
}

} // namespace telbrix::platform::detail
