// ProcessorsAvailable: the processors of the process's affinity mask.
#include "platform/system.h"

#include <windows.h>

#include <bitset>

namespace telbrix::platform {

unsigned ProcessorsAvailable() {
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    }
    return 1;
}

} // namespace telbrix::platform
