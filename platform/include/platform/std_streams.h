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

} // namespace telbrix::platform
