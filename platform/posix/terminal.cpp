// The console on POSIX: terminal queries through isatty and ioctl, single
// keys through termios and poll, and the host paths of console file dialogs
// (absolute from "/", "~" for the home directory).
#include "platform/terminal.h"

#include "platform/paths.h"

#include <cctype>
#include <csignal>
#include <cstdlib>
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

bool InputIsTerminal() {
    return ::isatty(0) == 1;
}

bool OutputIsTerminal() {
    return ::isatty(1) == 1;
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

TEchoOff::~TEchoOff() {
    if (active_) ::tcsetattr(0, TCSANOW, &savedTerminal);
    echoSwitchedOff = 0;
    for (std::size_t i = 0; i < EchoSignalCount; ++i)
        ::sigaction(EchoSignals[i], &previousEchoActions[i], nullptr);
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
