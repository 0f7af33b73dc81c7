// pakrun32.exe: the stub of every self-extractor.
#include "platform/system.h"
#include "stub/command_line.h"

#include <cstdlib>
#include <string>
#include <vector>

// The C++ library's default handler for an exception that nobody catches
// prints the exception's type, and for that links a C++ name demangler
// (some 47 KB that every self-extractor would carry). RunStub catches what
// it can report; anything else ends the program at once, as this handler
// does, without the name.
namespace __gnu_cxx {
void __verbose_terminate_handler() {
    std::abort();
}
} // namespace __gnu_cxx

int main(int argc, char** argv) {
    const std::vector<std::string> args = telbrix::platform::ProgramArguments(argc, argv);
    return telbrix::RunStub(args, argc > 0 && argv[0] != nullptr ? argv[0] : "");
}
