// Blowfish decipherment of 64 ECB blocks at once, on processors with
// 512-bit byte permutes (AVX-512 VBMI). The S-box lookups become byte
// permutes over tables split into byte planes, so 64 blocks take one
// lookup sequence where the scalar rounds take 64 dependent loads.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__x86_64__) && !defined(_WIN32)
// Windows builds leave it out: GCC for Windows does not keep the stack
// aligned for 512-bit spills.
#define TELBRIX_BLOWFISH_WIDE 1
#endif

namespace telbrix {

// The four S-boxes split by byte: bytes[box][k][i] is byte k (0 the least
// significant) of entry i of S-box box.
struct TBlowfishPlanes {
    alignas(64) std::uint8_t bytes[4][4][256];
};

#ifdef TELBRIX_BLOWFISH_WIDE

// Whether this processor (and its operating system, which must save the
// 512-bit registers) runs DecipherEcbWide.
bool WideDecipherAvailable();

// Fills planes from the 1024 S-box entries s.
void SplitSBoxes(const std::uint32_t* s, TBlowfishPlanes& planes);

// Deciphers the largest multiple of 64 of the count 8-byte blocks from in
// to out (the same bytes or apart) with the P-array p and the split
// S-boxes; returns how many blocks it deciphered. Only where
// WideDecipherAvailable().
std::size_t DecipherEcbWide(const std::uint32_t* p, const TBlowfishPlanes& planes,
                            const std::uint8_t* in, std::uint8_t* out, std::size_t count);

#endif

} // namespace telbrix
