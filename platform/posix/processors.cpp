// ProcessorsAvailable: the processors of the process's affinity mask.
#include "platform/system.h"

#include <sched.h>
#include <thread>

namespace telbrix::platform {

unsigned ProcessorsAvailable() {
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        return count > 0 ? static_cast<unsigned>(count) : 1u;
    }
#endif
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? count : 1u;
}

} // namespace telbrix::platform
