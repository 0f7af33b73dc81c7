#include "platform/paths.h"

namespace telbrix::platform {

// Every byte but "/" and NUL may stand in a POSIX name, and the path layer
// never hands over either inside one.
bool HostCanHoldPath(const std::string&) {
    return true;
}

} // namespace telbrix::platform
