/*
 * Tells whether the processor has the requested leaf 7 features and the system saves the 512-bit
 * registers; false where CPUID cannot be asked.
 */
#include "platform/processor.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#define TELBRIX_HAS_CPUID 1
#endif

namespace telbrix::platform {

bool Has512BitFeatures(std::uint32_t leaf7Ebx, std::uint32_t leaf7Ecx) {
#ifdef TELBRIX_HAS_CPUID
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // xgetbv faults without OSXSAVE, so this test comes first.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx) || (ecx & bit_OSXSAVE) == 0) return false;
    unsigned xcr0 = 0, xcr0High = 0;
    __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0High) : "c"(0));
    // Bits 1, 2, 5, 6 and 7: XMM, YMM, mask and ZMM state.
    if ((xcr0 & 0xE6) != 0xE6) return false;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return (ebx & leaf7Ebx) == leaf7Ebx && (ecx & leaf7Ecx) == leaf7Ecx;
#else
    (void)leaf7Ebx;
    (void)leaf7Ecx;
    return false;
#endif
}

} // namespace telbrix::platform
