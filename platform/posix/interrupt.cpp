// Removal of temporary files when a signal ends the process. The handler
// only calls unlink, rmdir, sigaction and raise, which are safe in a handler;
// the paths are prepared as host paths in fixed buffers beforehand, one
// pair per living object. The handlers stay installed while any object
// lives. Caught:
// every signal that would end the process and can be caught (SIGINT,
// SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXFSZ, a crash, ...); only
// SIGKILL leaves the file.
#include "../src/interrupt_slots.h"
#include "ending_signals.h"
#include "platform/paths.h"
#include "platform/system.h"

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
};
Slot slots[TRemoveOnInterrupt::MaxAtOnce];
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

} // namespace

void detail::InstallInterruptHandler() {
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

void detail::RemoveInterruptHandler() {
    if (!installed) return;
    ForEachEndingSignal([](int signal) {
        if (handled[signal]) ::sigaction(signal, &previous[signal], nullptr);
        handled[signal] = false;
    });
    installed = false;
}

bool detail::PrepareInterruptSlot(std::size_t index, const std::string& file,
                                  const std::string& directory) {
    Slot& slot = slots[index];
    if (!CopyPath(file, slot.file)) return false;
    slot.directory[0] = '\0';
    return directory.empty() || CopyPath(directory, slot.directory);
}

void detail::ArmInterruptSlot(std::size_t index, bool armed) {
    slots[index].armed = armed ? 1 : 0;
}

void IgnoreBrokenPipe() {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    ::sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace telbrix::platform
