// The back end's side of TRemoveOnInterrupt (platform/src/remove_on_interrupt.cpp
// keeps which slot belongs to which object): the handler that removes what
// the armed slots name when the process is ended, and the slots' paths in
// the form that handler can use. Not part of the public interface.
#pragma once

#include <cstddef>
#include <string>

namespace telbrix::platform::detail {

// Installs the handler when the first object is made; removes it when the
// last one goes.
void InstallInterruptHandler();
void RemoveInterruptHandler();
// Prepares slot index (not armed) for the file and its directory (empty:
// the file alone); false when a path cannot be prepared.
bool PrepareInterruptSlot(std::size_t index, const std::string& file, const std::string& directory);
// Lets the handler remove what the slot names, or no longer.
void ArmInterruptSlot(std::size_t index, bool armed);

} // namespace telbrix::platform::detail
