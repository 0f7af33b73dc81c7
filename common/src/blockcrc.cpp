// BlockCrc: CRC-32/JAMCRC, the reflected CRC-32 without final inversion.
//
// Two ways to the same value:
//   - portable: slicing by 16, sixteen independent table lookups per 16 bytes
//     (tables derived from the one-lookup-per-byte table when first needed);
//   - x86 with PCLMULQDQ: the data is folded 64 bytes at a time with
//     carry-less multiplications by x^n mod P, down to one 128-bit remainder
//     whose CRC is then taken with the tables; with the 512-bit form of the
//     multiplication (VPCLMULQDQ, x86-64 outside Windows), 256 bytes at a
//     time. Chosen at run time.
#include "common/blockcrc.h"

#include "common/le.h"
#include "platform/processor.h"

#include <array>

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define TELBRIX_CRC_CLMUL 1
#include <cpuid.h>
#include <immintrin.h>
#if defined(__x86_64__) && !defined(_WIN32)
// Windows builds leave the 512-bit path out: GCC for Windows does not keep
// the stack aligned for 512-bit spills.
#define TELBRIX_CRC_WIDE 1
#endif
#endif

namespace telbrix {
namespace {

// The polynomial 0x04C11DB7 in reflected form.
constexpr std::uint32_t ReflectedPoly = 0xEDB88320u;
constexpr int Slices = 16;
using CrcTables = std::array<std::array<std::uint32_t, 256>, Slices>;

// t[0][n] is byte n run through eight shift-and-xor steps; t[k][n] is the
// CRC contribution of byte n followed by k zero bytes.
void FillTables(CrcTables& t) {
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? (c >> 1) ^ ReflectedPoly : c >> 1;
        t[0][n] = c;
    }
    for (int k = 1; k < Slices; ++k)
        for (std::uint32_t n = 0; n < 256; ++n)
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
}

// The tables are worked out once, when first needed, rather than stored in
// the program: 16 KB less in every self-extractor for a few microseconds.
struct TablesAtStart {
    alignas(64) CrcTables t;
    TablesAtStart() { FillTables(t); }
};

const CrcTables& Tables() {
    // On the heap, made at the first use and kept to the end: as a static
    // object its 16 KB would be stored as zeros in every Windows program
    // (GCC for Windows keeps zero-initialised data in the file when each
    // object has a section of its own).
    static const TablesAtStart* const tables = new TablesAtStart;
    return tables->t;
}

std::uint32_t UpdateBytewise(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    const auto& t = Tables()[0];
    while (n--)
        crc = t[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    return crc;
}

std::uint32_t UpdateSliced(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    const auto& t = Tables();
    while (n >= 16) {
        const std::uint32_t a = crc ^ ReadLE32(p);
        const std::uint32_t b = ReadLE32(p + 4);
        const std::uint32_t c = ReadLE32(p + 8);
        const std::uint32_t d = ReadLE32(p + 12);
        crc = t[15][a & 0xFF] ^ t[14][(a >> 8) & 0xFF] ^ t[13][(a >> 16) & 0xFF] ^ t[12][a >> 24] ^
              t[11][b & 0xFF] ^ t[10][(b >> 8) & 0xFF] ^ t[9][(b >> 16) & 0xFF] ^ t[8][b >> 24] ^
              t[7][c & 0xFF] ^ t[6][(c >> 8) & 0xFF] ^ t[5][(c >> 16) & 0xFF] ^ t[4][c >> 24] ^
              t[3][d & 0xFF] ^ t[2][(d >> 8) & 0xFF] ^ t[1][(d >> 16) & 0xFF] ^ t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    return UpdateBytewise(crc, p, n);
}

#ifdef TELBRIX_CRC_CLMUL

// x^n mod P in the reflected 32-bit form (bit i holds the coefficient of
// x^(31-i)).
constexpr std::uint32_t XPowModP(int n) {
    std::uint32_t v = 0x80000000u;
    while (n-- > 0)
        v = (v & 1) ? (v >> 1) ^ ReflectedPoly : v >> 1;
    return v;
}

// A folding constant as a 64-bit multiplier: bit j holds the coefficient of
// x^(32-j). A reflected 128-bit lane holds the earlier (higher-degree) half in
// its low quadword. Multiplying that half H by x^(d+32) mod P and the later
// half L by x^(d-32) mod P gives a 128-bit value congruent to the lane moved
// d bits further on, ready to be xored into the data standing there (the
// reflected product carries the remaining factor x^32 by its bit position).
constexpr std::uint64_t FoldConstant(int n) {
    return static_cast<std::uint64_t>(XPowModP(n)) << 1;
}

constexpr std::uint64_t Fold2048High = FoldConstant(2048 + 32);
constexpr std::uint64_t Fold2048Low = FoldConstant(2048 - 32);
constexpr std::uint64_t Fold512High = FoldConstant(512 + 32);
constexpr std::uint64_t Fold512Low = FoldConstant(512 - 32);
constexpr std::uint64_t Fold128High = FoldConstant(128 + 32);
constexpr std::uint64_t Fold128Low = FoldConstant(128 - 32);

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
    const __m128i high = _mm_clmulepi64_si128(x, k, 0x00);
    const __m128i low = _mm_clmulepi64_si128(x, k, 0x11);
    return _mm_xor_si128(_mm_xor_si128(high, low), next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

#ifdef TELBRIX_CRC_WIDE

#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's 512-bit intrinsics start from an undefined register, which its
// flow analysis reports as (maybe) uninitialized.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#define TELBRIX_CRC_WIDE_TARGET __attribute__((target("avx512f,vpclmulqdq,pclmul")))

TELBRIX_CRC_WIDE_TARGET inline __m512i Fold4(__m512i x, __m512i k, __m512i next) {
    const __m512i high = _mm512_clmulepi64_epi128(x, k, 0x00);
    const __m512i low = _mm512_clmulepi64_epi128(x, k, 0x11);
    return _mm512_ternarylogic_epi64(high, low, next, 0x96); // high ^ low ^ next
}

// The first n bytes at p (at least 256) folded 256 bytes at a time in four
// 512-bit registers, then down to one 128-bit remainder congruent to all
// bytes consumed; p and n are moved past them (fewer than 256 bytes remain,
// in whole 64-byte steps from the start).
TELBRIX_CRC_WIDE_TARGET __attribute__((noinline)) __m128i
FoldWide(std::uint32_t crc, const std::uint8_t*& p, std::size_t& n) {
    const __m512i k2048 = _mm512_broadcast_i32x4(
        _mm_set_epi64x(static_cast<long long>(Fold2048Low), static_cast<long long>(Fold2048High)));
    const __m512i k512 = _mm512_broadcast_i32x4(
        _mm_set_epi64x(static_cast<long long>(Fold512Low), static_cast<long long>(Fold512High)));
    // The register's value stands for the first 32 bits of the message.
    __m512i z0 = _mm512_xor_si512(_mm512_loadu_si512(p),
                                  _mm512_castsi128_si512(_mm_cvtsi32_si128(static_cast<int>(crc))));
    __m512i z1 = _mm512_loadu_si512(p + 64);
    __m512i z2 = _mm512_loadu_si512(p + 128);
    __m512i z3 = _mm512_loadu_si512(p + 192);
    p += 256;
    n -= 256;
    while (n >= 256) {
        z0 = Fold4(z0, k2048, _mm512_loadu_si512(p));
        z1 = Fold4(z1, k2048, _mm512_loadu_si512(p + 64));
        z2 = Fold4(z2, k2048, _mm512_loadu_si512(p + 128));
        z3 = Fold4(z3, k2048, _mm512_loadu_si512(p + 192));
        p += 256;
        n -= 256;
    }
    __m512i z = Fold4(z0, k512, z1);
    z = Fold4(z, k512, z2);
    z = Fold4(z, k512, z3);
    // The four 128-bit lanes, each folded into the next.
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(Fold128Low), static_cast<long long>(Fold128High));
    __m128i x = _mm512_castsi512_si128(z);
    x = Fold(x, k128, _mm512_extracti32x4_epi32(z, 1));
    x = Fold(x, k128, _mm512_extracti32x4_epi32(z, 2));
    x = Fold(x, k128, _mm512_extracti32x4_epi32(z, 3));
    return x;
}

bool WideClmul() {
    // The 512-bit carry-less multiplication, with the 512-bit registers saved.
    static const bool available = platform::Has512BitFeatures(bit_AVX512F, bit_VPCLMULQDQ);
    return available;
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

#endif

// The first n bytes at p (at least 64) folded 64 bytes at a time in four
// 128-bit registers, then down to one; p and n are moved past them.
__attribute__((target("pclmul,sse2"))) inline __m128i
FoldNarrow(std::uint32_t crc, const std::uint8_t*& p, std::size_t& n, __m128i k128) {
    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(Fold512Low), static_cast<long long>(Fold512High));
    // The register's value stands for the first 32 bits of the message.
    __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(crc)));
    __m128i x1 = Load(p + 16);
    __m128i x2 = Load(p + 32);
    __m128i x3 = Load(p + 48);
    p += 64;
    n -= 64;
    while (n >= 64) {
        x0 = Fold(x0, k512, Load(p));
        x1 = Fold(x1, k512, Load(p + 16));
        x2 = Fold(x2, k512, Load(p + 32));
        x3 = Fold(x3, k512, Load(p + 48));
        p += 64;
        n -= 64;
    }
    __m128i x = Fold(x0, k128, x1);
    x = Fold(x, k128, x2);
    return Fold(x, k128, x3);
}

__attribute__((target("pclmul,sse2"))) std::uint32_t
UpdateClmul(std::uint32_t crc, const std::uint8_t* p, std::size_t n) {
    if (n < 128) return UpdateSliced(crc, p, n);

    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(Fold128Low), static_cast<long long>(Fold128High));
#ifdef TELBRIX_CRC_WIDE
    __m128i x = n >= 512 && WideClmul() ? FoldWide(crc, p, n) : FoldNarrow(crc, p, n, k128);
#else
    __m128i x = FoldNarrow(crc, p, n, k128);
#endif
    while (n >= 16) {
        x = Fold(x, k128, Load(p));
        p += 16;
        n -= 16;
    }

    // x is congruent to everything read so far; its CRC from a zero register
    // is the register value after those bytes.
    alignas(16) std::uint8_t rest[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(rest), x);
    crc = UpdateSliced(0, rest, sizeof rest);
    return UpdateSliced(crc, p, n);
}

// The processor's feature bits of leaf 1, asked directly: the compiler's
// __builtin_cpu_supports links its run-time library's whole processor model
// table (some 6 KB that every self-extractor would carry) for two bits.
bool CpuHasClmul() {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    return (ecx & bit_PCLMUL) != 0 && (edx & bit_SSE2) != 0;
}

#else

bool CpuHasClmul() {
    return false;
}

#endif

using UpdateFunction = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);

UpdateFunction ChooseUpdate() {
#ifdef TELBRIX_CRC_CLMUL
    if (CpuHasClmul()) return UpdateClmul;
#endif
    return UpdateSliced;
}

UpdateFunction Update() {
    static const UpdateFunction chosen = ChooseUpdate();
    return chosen;
}

} // namespace

std::uint32_t BlockCrc(const void* data, std::uint16_t length) {
    return BlockCrcUpdate(0xFFFFFFFFu, data, length);
}

std::uint32_t BlockCrcUpdate(std::uint32_t crc, const void* data, std::size_t length) {
    return Update()(crc, static_cast<const std::uint8_t*>(data), length);
}

std::uint32_t BlockCrcUpdatePortable(std::uint32_t crc, const void* data, std::size_t length) {
    return UpdateSliced(crc, static_cast<const std::uint8_t*>(data), length);
}

const std::uint32_t* BlockCrcTable() {
    return Tables()[0].data();
}

bool BlockCrcUsesClmul() {
    return CpuHasClmul();
}

} // namespace telbrix
