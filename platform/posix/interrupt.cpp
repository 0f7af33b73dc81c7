// Removal of a temporary file when a signal ends the process. The handler
// only calls unlink, rmdir, sigaction and raise, which are safe in a handler;
// the paths are prepared as host paths in fixed buffers beforehand. Caught:
// every signal that would end the process and can be caught (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ, a crash, ...); only
// SIGKILL leaves the file.
#include "platform/system.h"

#include "ending_signals.h"
#include "platform/paths.h"

#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace telbrix::platform {
namespace {

using posix::ForEachEndingSignal;

constexpr std::size_t PathCapacity = 4096;

char fileToRemove[PathCapacity];
char directoryToRemove[PathCapacity];
volatile std::sig_atomic_t armed = 0;
unsigned currentGeneration = 0;
struct sigaction previous[NSIG];
bool handled[NSIG];
bool installed = false;

void OnEndingSignal(int signal) {
    if (armed) {
        armed = 0;
        ::unlink(fileToRemove);
        if (directoryToRemove[0] != '\0') ::rmdir(directoryToRemove);
    }
    // The signal's earlier action (normally: end the process) takes over
    // once this handler returns.
    if (signal > 0 && signal < NSIG && handled[signal])
        ::sigaction(signal, &previous[signal], nullptr);
    ::raise(signal);
}

bool CopyPath(const std::string& winPath, char* buffer) {
    const std::optional<std::string> host = HostPath(winPath);
    if (!host || host->empty() || host->size() >= PathCapacity) return false;
    std::memcpy(buffer, host->c_str(), host->size() + 1);
    return true;
}

} // namespace

TRemoveOnInterrupt::TRemoveOnInterrupt(const std::string& file, const std::string& directory) {
    armed = 0;
    generation_ = ++currentGeneration;
    std::string dir = directory;
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    if (!CopyPath(file, fileToRemove)) return;
    directoryToRemove[0] = '\0';
    if (!dir.empty() && !CopyPath(dir, directoryToRemove)) return;
    if (!installed) {
        // While one handler runs, every other ending signal waits, so the
        // removal is done once and completely.
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        ::sigemptyset(&action.sa_mask);
        ForEachEndingSignal([&](int signal) { ::sigaddset(&action.sa_mask, signal); });
        ForEachEndingSignal([&](int signal) {
            handled[signal] = false;
            if (::sigaction(signal, nullptr, &previous[signal]) != 0) return;
            if (previous[signal].sa_handler == SIG_IGN) return; // stays ignored
            handled[signal] = ::sigaction(signal, &action, nullptr) == 0;
        });
        installed = true;
    }
    armed = 1;
}

TRemoveOnInterrupt::~TRemoveOnInterrupt() {
    if (generation_ != currentGeneration) return;
    armed = 0;
    if (installed) {
        ForEachEndingSignal([](int signal) {
            if (handled[signal]) ::sigaction(signal, &previous[signal], nullptr);
            handled[signal] = false;
        });
        installed = false;
    }
}

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace telbrix::platform
