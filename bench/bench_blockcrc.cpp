// BlockCrc beside its references, on a 1 MiB buffer and on one restore block
// buffer (12,289 bytes): zlib's crc32 (the same polynomial; its value is the
// complement), the portable sliced method, the one-lookup-per-byte loop, and
// memcpy as the ceiling of reading the bytes at all.
#include "codecs/lzss32.h"
#include "common/blockcrc.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstring>
#include <vector>
#include <zlib.h>

namespace {

// Xorshift generator with a fixed seed, so each method and each run works on the same bytes. The
// seed must not be zero: zero would stay zero through all three shifts and fill the buffer with
// zeros.
std::vector<std::uint8_t> Data(std::size_t size) {
    std::vector<std::uint8_t> data(size);
    std::uint32_t state = 0x9E3779B9u;
    for (auto& b : data) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t>(state >> 24);
    }
    return data;
}

// The low byte of crc, xored with the next input byte, picks the table entry, and the other 24
// bits move down. There is no final complement, so a start of 0xFFFFFFFF gives the complement of
// zlib's value. With n of 0, crc comes back unchanged.
std::uint32_t Bytewise(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    const std::uint32_t* table = telbrix::BlockCrcTable();
    while (n--)
        crc = table[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

// The buffer is filled before the timed loop. f must return a value that depends on its work,
// because DoNotOptimize keeps only that result alive.
template <typename F> void Run(benchmark::State& state, F&& f) {
    const auto data = Data(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(f(data.data(), data.size()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * state.range(0));
}

void BM_BlockCrc(benchmark::State& state) {
    Run(state, [](const std::uint8_t* p, std::size_t n) {
        return telbrix::BlockCrcUpdate(0xFFFFFFFFu, p, n);
    });
    state.SetLabel(telbrix::BlockCrcUsesClmul() ? "carry-less multiply" : "sliced");
}

void BM_BlockCrcPortable(benchmark::State& state) {
    Run(state, [](const std::uint8_t* p, std::size_t n) {
        return telbrix::BlockCrcUpdatePortable(0xFFFFFFFFu, p, n);
    });
}

void BM_ZlibCrc32(benchmark::State& state) {
    Run(state, [](const std::uint8_t* p, std::size_t n) {
        // zlib complements on entry and exit, so its start value of 0 matches 0xFFFFFFFF in the
        // other methods.
        return static_cast<std::uint32_t>(crc32(0, p, static_cast<uInt>(n)));
    });
}

void BM_BytewiseCrc(benchmark::State& state) {
    Run(state, [](const std::uint8_t* p, std::size_t n) { return Bytewise(0xFFFFFFFFu, p, n); });
}

void BM_Memcpy(benchmark::State& state) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(state.range(0)));
    Run(state, [&](const std::uint8_t* p, std::size_t n) {
        std::memcpy(out.data(), p, n);
        benchmark::ClobberMemory();
        return out[0];
    });
}

constexpr std::int64_t MiB = 1 << 20;
// 12,289 is 192 * 64 + 1, so this size also times a one-byte tail after the whole 16- or 64-byte
// pieces.
constexpr auto BlockBuffer = static_cast<std::int64_t>(telbrix::BlockBufferSize);

BENCHMARK(BM_BlockCrc)->Arg(MiB)->Arg(BlockBuffer);
BENCHMARK(BM_BlockCrcPortable)->Arg(MiB)->Arg(BlockBuffer);
BENCHMARK(BM_ZlibCrc32)->Arg(MiB)->Arg(BlockBuffer);
BENCHMARK(BM_BytewiseCrc)->Arg(MiB)->Arg(BlockBuffer);
BENCHMARK(BM_Memcpy)->Arg(MiB)->Arg(BlockBuffer);

} // namespace
