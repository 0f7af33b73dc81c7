// pakrun32.exe: the stub of every self-extractor.
#include "stub/command_line.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return telbrix::RunStub(args);
}
