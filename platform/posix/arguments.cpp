#include "platform/system.h"

namespace telbrix::platform {

// The arguments as the terminal gave them (UTF-8).
std::vector<std::string> ProgramArguments(int argc, char** argv) {
    return argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
}

} // namespace telbrix::platform
