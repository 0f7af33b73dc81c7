// Streams over the process's standard input, output and error that do not
// use the C++ library's standard stream objects (std::cin, std::cout,
// std::cerr): a statically linked program that uses only these stays without
// them and their start-up code. Output is buffered until a flush (error
// output after every operation) and flushed when the program ends. A program
// uses either these or the library's objects for a descriptor, not both.
#pragma once

#include <istream>
#include <ostream>

namespace telbrix::platform {

std::istream& StandardInput();
std::ostream& StandardOutput();
std::ostream& StandardError();

// Flushes the standard output and tells whether everything written to it
// arrived: 0; OutputReaderGone when it is a pipe whose reader has gone (with
// SIGPIPE ignored, see IgnoreBrokenPipe); else the I/O error code of the
// first write that failed (101: the disk is full). After a failure the rest
// of the output is dropped.
inline constexpr int OutputReaderGone = -1;
int StandardOutputError();

// The same for a program that writes through the library's std::cout: 0,
// OutputReaderGone, or OutputWriteFailed (the library keeps no reason).
inline constexpr int OutputWriteFailed = -2;
int LibraryStandardOutputError();

} // namespace telbrix::platform
