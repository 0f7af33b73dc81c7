// The console front ends on the library's standard streams. Kept apart from
// the front ends themselves: only a program that uses these constructors
// links std::cin, std::cout and std::cerr.
#include "platform/console_ui.h"
#include "platform/terminal_frontend.h"

#include <iostream>

namespace telbrix::platform {

ConsoleUi::ConsoleUi() : ConsoleUi(std::cin, std::cout, std::cerr) {}

TerminalFrontend::TerminalFrontend() : TerminalFrontend(std::cin, std::cout, std::cerr) {}

} // namespace telbrix::platform
