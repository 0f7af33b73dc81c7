// Blowfish decipherment of 64 ECB blocks at once, on processors with
// 512-bit byte permutes (AVX-512 VBMI). The S-box lookups become byte
// permutes over tables split into byte planes, so 64 blocks take one
// lookup sequence where the scalar rounds take 64 dependent loads.
#pragma once

#include "codecs/blowunit.h"

#include <cstddef>
#include <cstdint>

namespace telbrix {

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
