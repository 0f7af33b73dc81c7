// What the processor offers beyond the baseline, asked directly with cpuid
// (the compiler's __builtin_cpu_supports would link its run-time library's
// whole processor model table into every self-extractor).
#pragma once

#include <cstdint>

namespace telbrix::platform {

// Whether the processor has every feature bit of leaf 7 (subleaf 0) given in
// ebx and ecx, and the operating system saves the 512-bit register state
// (SSE, AVX, mask and 512-bit registers in XCR0). False outside x86.
bool Has512BitFeatures(std::uint32_t leaf7Ebx, std::uint32_t leaf7Ecx);

} // namespace telbrix::platform
