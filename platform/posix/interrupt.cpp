// Removal of a temporary file when the process is interrupted. The signal
// handler only calls unlink, rmdir, sigaction and raise, which are safe in a
// handler; the paths are prepared as host paths in fixed buffers beforehand.
#include "platform/system.h"

#include "platform/paths.h"

#include <array>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <unistd.h>

namespace telbrix::platform {
namespace {

constexpr std::array<int, 3> Signals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t PathCapacity = 4096;

char fileToRemove[PathCapacity];
char directoryToRemove[PathCapacity];
volatile std::sig_atomic_t armed = 0;
unsigned currentGeneration = 0;
struct sigaction previous[Signals.size()];
bool installed = false;

void OnInterrupt(int signal) {
    if (armed) {
        ::unlink(fileToRemove);
        ::rmdir(directoryToRemove);
    }
    // The signal's earlier action (normally: end the process) takes over.
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        if (Signals[i] == signal) ::sigaction(signal, &previous[i], nullptr);
    }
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
    if (!CopyPath(file, fileToRemove) || !CopyPath(dir, directoryToRemove)) return;
    if (!installed) {
        for (std::size_t i = 0; i < Signals.size(); ++i) {
            ::sigaction(Signals[i], nullptr, &previous[i]);
            if (previous[i].sa_handler == SIG_IGN) continue; // stays ignored
            struct sigaction action {};
            action.sa_handler = OnInterrupt;
            ::sigemptyset(&action.sa_mask);
            for (int other : Signals)
                ::sigaddset(&action.sa_mask, other);
            ::sigaction(Signals[i], &action, nullptr);
        }
        installed = true;
    }
    armed = 1;
}

TRemoveOnInterrupt::~TRemoveOnInterrupt() {
    if (generation_ != currentGeneration) return;
    armed = 0;
    if (installed) {
        for (std::size_t i = 0; i < Signals.size(); ++i)
            ::sigaction(Signals[i], &previous[i], nullptr);
        installed = false;
    }
}

} // namespace telbrix::platform
