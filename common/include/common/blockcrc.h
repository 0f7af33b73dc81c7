// BlockCrc: the 32-bit check value of every archive data block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace telbrix {

// CRC-32/JAMCRC (reflected polynomial 0xEDB88320, initial 0xFFFFFFFF, no final
// inversion) of length bytes at data: the bitwise complement of the common
// CRC-32. "123456789" gives 0x340BC6D9; zero bytes give 0xFFFFFFFF.
std::uint32_t BlockCrc(const void* data, std::uint16_t length);
// The same over any length, and continued from an earlier value: passing the
// result of one call as crc to the next gives the value of the whole.
std::uint32_t BlockCrcUpdate(std::uint32_t crc, const void* data, std::size_t length);

// The 256-entry table of the one-lookup-per-byte method.
const std::uint32_t* BlockCrcTable();

// The same value by the portable method alone (sixteen table lookups per
// 16 bytes), whatever the processor offers; BlockCrcUpdate uses carry-less
// multiplication instead where the processor has it. For tests and benchmarks.
std::uint32_t BlockCrcUpdatePortable(std::uint32_t crc, const void* data, std::size_t length);
// True when BlockCrcUpdate uses carry-less multiplication on this processor.
bool BlockCrcUsesClmul();

} // namespace telbrix
