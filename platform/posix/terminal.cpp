// The console on POSIX: terminal queries through isatty and ioctl, single
// keys through termios and poll, and the host paths of console file dialogs
// (absolute from "/", "~" for the home directory).
#include "platform/terminal.h"

#include "ending_signals.h"
#include "platform/paths.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace telbrix::platform {

namespace {

bool HasDrive(const std::string& path) {
    return path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]));
}

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (dir.empty()) return name;
    return dir.back() == '/' ? dir + name : dir + "/" + name;
}

// Full host path (UTF-8) of a name that a user typed or a dialog preset.
std::string FullHostPath(const std::string& typedUtf8, const std::string& baseDir) {
    std::string name = typedUtf8;
    if (name == "~" || name.rfind("~/", 0) == 0) {
        if (const char* home = std::getenv("HOME")) name = std::string(home) + name.substr(1);
    }
    if (!name.empty() && name.front() == '/') return name;
    return JoinHost(baseDir, name);
}

// The terminal's echo is off while a secret is typed, and on again however
// the reading ends: a signal that ends the process (Ctrl-C, a crash, any
// catchable one) switches it back first, then takes its earlier action. A
// stop (Ctrl-Z) gives the shell its terminal back as it was, and a continue
// (fg) switches the echo off again, since the shell may have restored it.
termios savedTerminal{};
termios quietTerminal{};
volatile std::sig_atomic_t echoSwitchedOff = 0;
struct sigaction previousEchoActions[NSIG];
bool echoHandled[NSIG];
constexpr int StopSignals[] = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr int ContinueSignal = SIGCONT;

template <typename F> void ForEachEchoSignal(F f) {
    posix::ForEachEndingSignal(f);
    for (int signal : StopSignals)
        f(signal);
    f(ContinueSignal);
}

// Only the terminal's foreground process may set its mode; from the
// background the attempt would stop the process (SIGTTOU).
bool InForeground() {
    return ::tcgetpgrp(0) == ::getpgrp();
}

void RestoreEchoOnSignal(int signal) {
    if (echoSwitchedOff) ::tcsetattr(0, TCSANOW, &savedTerminal);
    echoSwitchedOff = 0;
    if (echoHandled[signal]) ::sigaction(signal, &previousEchoActions[signal], nullptr);
    ::raise(signal);
}

// A stop signal: the terminal as it was, the stop itself (the signal's
// default action, let through once), and on continuing the quiet mode again.
void StopWithEchoRestored(int signal) {
    const int savedErrno = errno;
    if (echoSwitchedOff && InForeground()) ::tcsetattr(0, TCSANOW, &savedTerminal);
    struct sigaction ours {};
    struct sigaction stop {};
    stop.sa_handler = SIG_DFL;
    ::sigemptyset(&stop.sa_mask);
    ::sigaction(signal, &stop, &ours);
    sigset_t just;
    ::sigemptyset(&just);
    ::sigaddset(&just, signal);
    ::raise(signal);
    ::sigprocmask(SIG_UNBLOCK, &just, nullptr); // the process stops here
    ::sigprocmask(SIG_BLOCK, &just, nullptr);
    ::sigaction(signal, &ours, nullptr);
    if (echoSwitchedOff && InForeground()) ::tcsetattr(0, TCSANOW, &quietTerminal);
    errno = savedErrno;
}

// Continued after any stop (also SIGSTOP, which no handler sees).
void QuietAgainOnContinue(int) {
    const int savedErrno = errno;
    if (echoSwitchedOff && InForeground()) ::tcsetattr(0, TCSANOW, &quietTerminal);
    errno = savedErrno;
}

} // namespace

bool InputIsTerminal() {
    return ::isatty(0) == 1;
}

bool OutputIsTerminal() {
    return ::isatty(1) == 1;
}

bool ErrorIsTerminal() {
    return ::isatty(2) == 1;
}

TTerminalSize TerminalSize() {
    TTerminalSize size;
    winsize ws{};
    if (::ioctl(1, TIOCGWINSZ, &ws) == 0) {
        if (ws.ws_col > 0) size.columns = ws.ws_col;
        if (ws.ws_row > 0) size.rows = ws.ws_row;
    }
    return size;
}

struct TRawKeys::State {
    termios saved{};
    bool active = false;
};

TRawKeys::TRawKeys() : state_(std::make_unique<State>()) {
    if (::tcgetattr(0, &state_->saved) != 0) return;
    termios raw = state_->saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    state_->active = ::tcsetattr(0, TCSANOW, &raw) == 0;
}

TRawKeys::~TRawKeys() {
    if (state_->active) ::tcsetattr(0, TCSANOW, &state_->saved);
}

std::optional<unsigned char> TRawKeys::Next() {
    unsigned char c = 0;
    if (::read(0, &c, 1) != 1) return std::nullopt;
    return c;
}

bool TRawKeys::MoreWithin(int milliseconds) {
    pollfd fd{0, POLLIN, 0};
    return ::poll(&fd, 1, milliseconds) > 0;
}

TEchoOff::TEchoOff() {
    if (::tcgetattr(0, &savedTerminal) != 0) return;
    quietTerminal = savedTerminal;
    // No echo of the characters; the line end still shows.
    quietTerminal.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quietTerminal.c_lflag |= ECHONL;
    // While one handler runs, the others wait: the terminal is set back
    // once and completely.
    struct sigaction action {};
    ::sigemptyset(&action.sa_mask);
    ForEachEchoSignal([&](int signal) { ::sigaddset(&action.sa_mask, signal); });
    ForEachEchoSignal([&](int signal) {
        echoHandled[signal] = false;
        if (::sigaction(signal, nullptr, &previousEchoActions[signal]) != 0) return;
        if (previousEchoActions[signal].sa_handler == SIG_IGN) return; // stays ignored
        const bool stop = std::find(std::begin(StopSignals), std::end(StopSignals), signal) !=
                          std::end(StopSignals);
        action.sa_handler = signal == ContinueSignal ? QuietAgainOnContinue
                            : stop                   ? StopWithEchoRestored
                                                     : RestoreEchoOnSignal;
        // A stop while the prompt waits for a key must not end the read.
        action.sa_flags = signal == ContinueSignal || stop ? SA_RESTART : 0;
        echoHandled[signal] = ::sigaction(signal, &action, nullptr) == 0;
    });
    echoSwitchedOff = 1;
    active_ = ::tcsetattr(0, TCSAFLUSH, &quietTerminal) == 0;
}

TEchoOff::~TEchoOff() {
    if (active_) ::tcsetattr(0, TCSANOW, &savedTerminal);
    echoSwitchedOff = 0;
    ForEachEchoSignal([](int signal) {
        if (echoHandled[signal]) ::sigaction(signal, &previousEchoActions[signal], nullptr);
        echoHandled[signal] = false;
    });
}

void DiscardTypedKeys() {
    ::tcflush(0, TCIFLUSH);
}

std::string HostCurrentDir() {
    std::string buffer(4096, '\0');
    if (::getcwd(buffer.data(), buffer.size()) == nullptr) return ".";
    buffer.resize(std::char_traits<char>::length(buffer.c_str()));
    return buffer;
}

std::string DialogBaseDir(const std::string& initialDir) {
    if (!initialDir.empty()) {
        if (auto host = HostPath(initialDir)) {
            if (!host->empty() && host->front() == '/') return *host;
            return JoinHost(HostCurrentDir(), *host);
        }
    }
    return HostCurrentDir();
}

std::string DialogPresetShown(const std::string& fileName, const std::string& baseDir) {
    if (fileName.empty()) return "";
    if (HasDrive(fileName)) {
        if (auto host = HostPath(fileName)) return *host;
        return Cp1252ToUtf8(fileName);
    }
    return FullHostPath(Cp1252ToUtf8(fileName), baseDir);
}

std::string DialogChosenName(const std::string& typedUtf8, const std::string& baseDir) {
    if (HasDrive(typedUtf8)) return Utf8ToCp1252(typedUtf8);
    return DrivePath(FullHostPath(typedUtf8, baseDir));
}

} // namespace telbrix::platform
