// TRemoveOnInterrupt on every platform: which object holds which slot, and
// how many objects live (the back end's handler is installed while any
// does). What a slot holds and how it is removed is the back end's
// (interrupt_slots.h).
#include "interrupt_slots.h"
#include "platform/system.h"

namespace telbrix::platform {
namespace {

bool used[TRemoveOnInterrupt::MaxAtOnce];
unsigned liveObjects = 0;

} // namespace

TRemoveOnInterrupt::TRemoveOnInterrupt() {
    if (liveObjects++ == 0) detail::InstallInterruptHandler();
}

TRemoveOnInterrupt::TRemoveOnInterrupt(const std::string& file, const std::string& directory)
    : TRemoveOnInterrupt() {
    Arm(file, directory);
}

TRemoveOnInterrupt::~TRemoveOnInterrupt() {
    Disarm();
    if (--liveObjects == 0) detail::RemoveInterruptHandler();
}

void TRemoveOnInterrupt::Arm(const std::string& file, const std::string& directory) {
    Disarm();
    std::size_t index = 0;
    while (index < MaxAtOnce && used[index])
        ++index;
    if (index == MaxAtOnce) return;
    std::string dir = directory;
    while (dir.size() > 1 && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    if (!detail::PrepareInterruptSlot(index, file, dir)) return;
    used[index] = true;
    slot_ = static_cast<int>(index);
    detail::ArmInterruptSlot(index, true);
}

void TRemoveOnInterrupt::Disarm() {
    if (slot_ < 0) return;
    detail::ArmInterruptSlot(static_cast<std::size_t>(slot_), false);
    used[slot_] = false;
    slot_ = -1;
}

} // namespace telbrix::platform
