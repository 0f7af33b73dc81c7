// The item layout of the block codec, shared by its decoder (lzss32.cpp) and
// its encoder (lzss32_encode.cpp).
//
// A compressed block is two layers over the data:
//   - the run-coded stream: the data with runs replaced by run items
//     RunMarker value count (count 0 to 255 bytes of value);
//   - the block itself: the run-coded stream with repeated stretches replaced
//     by back-reference items BackRefMarker position(LE16) count(LE16), which
//     copy count bytes from the absolute position of the run-coded stream; a
//     count of 0 stands for one literal BackRefMarker byte.
// The run-coded stream never exceeds BlockBufferSize bytes.
#pragma once

#include "codecs/lzss32.h"

#include <cstddef>
#include <cstdint>

namespace telbrix::lzss32 {

inline constexpr std::uint8_t BackRefMarker = 0xEF;
inline constexpr std::uint8_t RunMarker = 0xEE;

// Back-reference item: marker, position, count.
inline constexpr std::size_t BackRefItemSize = 5;
inline constexpr std::size_t BackRefPositionOffset = 1;
inline constexpr std::size_t BackRefCountOffset = 3;

// Run item: marker, value, count.
inline constexpr std::size_t RunItemSize = 3;
inline constexpr std::size_t RunValueOffset = 1;
inline constexpr std::size_t RunCountOffset = 2;
inline constexpr std::size_t MaxRunCount = 255;

// The decoder's output length is a 16-bit count.
inline constexpr std::size_t MaxOutputLength = 65535;

} // namespace telbrix::lzss32
