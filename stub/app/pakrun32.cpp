// pakrun32.exe: the stub of every self-extractor.
#include "platform/system.h"
#include "stub/command_line.h"

#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args = telbrix::platform::ProgramArguments(argc, argv);
    return telbrix::RunStub(args);
}
