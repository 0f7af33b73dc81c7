#include "platform/system.h"
#include "win32_io.h"

namespace telbrix::platform {

// The wide command line, split by the same rules as the C run-time's (and
// SplitCommandLine's), after the program's name.
std::vector<std::string> ProgramArguments(int, char**) {
    std::vector<std::string> args = SplitCommandLine(win32::Utf8FromWide(::GetCommandLineW()));
    if (!args.empty()) args.erase(args.begin());
    return args;
}

} // namespace telbrix::platform
