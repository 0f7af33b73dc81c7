// Removal of temporary files when a signal ends the process. The handler
// only calls unlink, rmdir, sigaction and raise, which are safe in a handler;
// the paths are prepared as host paths in fixed buffers beforehand, one
// pair per living object. The handlers stay installed while any object
// lives. Caught:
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

// What one object removes. The paths are written while the slot is not
// armed, and the handler reads them only when it is.
struct Slot {
    char file[PathCapacity];
    char directory[PathCapacity];
    volatile std::sig_atomic_t armed;
    bool used;
};
Slot slots[TRemoveOnInterrupt::MaxAtOnce];
unsigned liveObjects = 0;
struct sigaction previous[NSIG];
bool handled[NSIG];
bool installed = false;

void OnEndingSignal(int signal) {
    // Files first, then the directories, which may hold one of the files.
    for (Slot& slot : slots)
        if (slot.armed) ::unlink(slot.file);
    for (Slot& slot : slots) {
        if (!slot.armed) continue;
        slot.armed = 0;
        if (slot.directory[0] != '\0') ::rmdir(slot.directory);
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

void InstallHandlers() {
    if (installed) return;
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

void RemoveHandlers() {
    if (!installed) return;
    ForEachEndingSignal([](int signal) {
        if (handled[signal]) ::sigaction(signal, &previous[signal], nullptr);
        handled[signal] = false;
    });
    installed = false;
}

} // namespace

TRemoveOnInterrupt::TRemoveOnInterrupt() {
    ++liveObjects;
    InstallHandlers();
}

TRemoveOnInterrupt::TRemoveOnInterrupt(const std::string& file, const std::string& directory)
    : TRemoveOnInterrupt() {
    Arm(file, directory);
}

TRemoveOnInterrupt::~TRemoveOnInterrupt() {
    Disarm();
    if (--liveObjects == 0) RemoveHandlers();
}

void TRemoveOnInterrupt::Arm(const std::string& file, const std::string& directory) {
    Disarm();
    std::size_t index = 0;
    while (index < MaxAtOnce && slots[index].used)
        ++index;
    if (index == MaxAtOnce) return;
    Slot& slot = slots[index];
    std::string dir = directory;
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    if (!CopyPath(file, slot.file)) return;
    slot.directory[0] = '\0';
    if (!dir.empty() && !CopyPath(dir, slot.directory)) return;
    slot.used = true;
    slot_ = static_cast<int>(index);
    slot.armed = 1;
}

void TRemoveOnInterrupt::Disarm() {
    if (slot_ < 0) return;
    slots[slot_].armed = 0;
    slots[slot_].used = false;
    slot_ = -1;
}

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace telbrix::platform
