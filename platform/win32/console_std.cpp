// The console front end on the library's standard streams, for the archive
// tool, which writes to std::cout itself (the order of its output stays).
// RouteLibraryStreams sends those streams through the console-aware ones.
#include "platform/console_ui.h"
#include "platform/std_text_stream.h"

#include <iostream>

namespace telbrix::platform {

namespace {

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

} // namespace telbrix::platform
