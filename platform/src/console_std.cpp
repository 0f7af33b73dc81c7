// The console front ends on the library's standard streams. Kept apart from
// the front ends themselves: only a program that uses these constructors
// links std::cin, std::cout and std::cerr.
#include "platform/console_ui.h"
#include "platform/std_text_stream.h"
#include "platform/terminal_frontend.h"

#include <iostream>

namespace telbrix::platform {

namespace {

// The library's standard streams as text streams, for programs that also
// write to std::cout themselves (the order of their output stays).
struct LibraryStreams {
    StdTextIn in{std::cin};
    StdTextOut out{std::cout};
    StdTextOut err{std::cerr};
};

LibraryStreams& Library() {
    static LibraryStreams streams;
    return streams;
}

} // namespace

ConsoleUi::ConsoleUi() : ConsoleUi(Library().in, Library().out, Library().err) {}

TerminalFrontend::TerminalFrontend()
    : TerminalFrontend(Library().in, Library().out, Library().err) {}

} // namespace telbrix::platform
