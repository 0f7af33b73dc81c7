// Blowfish ECB decipherment, 64 blocks at once in byte planes.
//
// The 64 blocks of 512 bytes are transposed so that one 512-bit register
// holds one byte position of all 64 blocks. A round's four S-box lookups
// are then byte permutes: each S-box byte plane of 256 bytes is looked up
// as two 128-byte permutes, chosen by the index's top bit. The 32-bit sums
// of the round function are byte additions with the carries carried between
// planes in mask registers.
#include "blowfish_wide.h"

#include "platform/processor.h"

#include <utility>

#ifdef TELBRIX_BLOWFISH_WIDE
#include <cpuid.h>
#include <immintrin.h>
#if defined(__GNUC__) && !defined(__clang__)
// GCC 12's permute intrinsics start from an undefined register, which its
// flow analysis reports as (maybe) uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif
#endif

namespace telbrix {

#ifdef TELBRIX_BLOWFISH_WIDE

// Runs once a key; built for size.
__attribute__((cold)) void SplitSBoxes(const std::uint32_t* s, TBlowfishPlanes& planes) {
    for (int box = 0; box < 4; ++box) {
        for (int i = 0; i < 256; ++i) {
            const std::uint32_t entry = s[256 * box + i];
            for (int k = 0; k < 4; ++k)
                planes.bytes[box][k][i] = static_cast<std::uint8_t>(entry >> (8 * k));
        }
    }
}

namespace {

#define TELBRIX_WIDE __attribute__((target("avx512f,avx512bw,avx512vbmi")))

// Four byte planes of 64 32-bit words; b[0] the least significant bytes.
struct TWords {
    __m512i b[4];
};

// The entries of S-box box at the 64 indices idx, as byte planes.
TELBRIX_WIDE inline TWords Lookup(const TBlowfishPlanes& planes, int box, __m512i idx) {
    const __mmask64 upper = _mm512_movepi8_mask(idx);
    TWords out;
    for (int k = 0; k < 4; ++k) {
        const auto* t = reinterpret_cast<const __m512i*>(planes.bytes[box][k]);
        const __m512i lower =
            _mm512_permutex2var_epi8(_mm512_load_si512(t), idx, _mm512_load_si512(t + 1));
        const __m512i higher =
            _mm512_permutex2var_epi8(_mm512_load_si512(t + 2), idx, _mm512_load_si512(t + 3));
        out.b[k] = _mm512_mask_blend_epi8(upper, lower, higher);
    }
    return out;
}

// x += y for 64 32-bit words in byte planes. The carries into the bytes are
// found side by side, not byte after byte: a byte passes a carry on where its
// own sum wrapped (generate) or where it is 0xFF and receives one (propagate).
TELBRIX_WIDE inline void Add(TWords& x, const TWords& y) {
    const __m512i one = _mm512_set1_epi8(1);
    const __m512i ones = _mm512_set1_epi8(-1);
    __m512i sum[4];
    for (int k = 0; k < 4; ++k)
        sum[k] = _mm512_add_epi8(x.b[k], y.b[k]);
    const __mmask64 g0 = _mm512_cmplt_epu8_mask(sum[0], y.b[0]);
    const __mmask64 g1 = _mm512_cmplt_epu8_mask(sum[1], y.b[1]);
    const __mmask64 g2 = _mm512_cmplt_epu8_mask(sum[2], y.b[2]);
    const __mmask64 p1 = _mm512_cmpeq_epu8_mask(sum[1], ones);
    const __mmask64 p2 = _mm512_cmpeq_epu8_mask(sum[2], ones);
    const __mmask64 c1 = g0;
    const __mmask64 c2 = _kor_mask64(g1, _kand_mask64(p1, c1));
    const __mmask64 c3 = _kor_mask64(g2, _kand_mask64(p2, c2));
    x.b[0] = sum[0];
    x.b[1] = _mm512_mask_add_epi8(sum[1], c1, sum[1], one);
    x.b[2] = _mm512_mask_add_epi8(sum[2], c2, sum[2], one);
    x.b[3] = _mm512_mask_add_epi8(sum[3], c3, sum[3], one);
}

// One round: y ^= F(x) ^ p.
TELBRIX_WIDE inline void Round(const TBlowfishPlanes& planes, const TWords& x, TWords& y,
                               std::uint32_t p) {
    TWords f = Lookup(planes, 0, x.b[3]);
    Add(f, Lookup(planes, 1, x.b[2]));
    const TWords c = Lookup(planes, 2, x.b[1]);
    for (int k = 0; k < 4; ++k)
        f.b[k] = _mm512_xor_si512(f.b[k], c.b[k]);
    Add(f, Lookup(planes, 3, x.b[0]));
    for (int k = 0; k < 4; ++k) {
        const __m512i pk = _mm512_set1_epi8(static_cast<char>(p >> (8 * k)));
        y.b[k] = _mm512_ternarylogic_epi32(y.b[k], f.b[k], pk, 0x96); // y ^ f ^ pk
    }
}

TELBRIX_WIDE inline void XorWord(TWords& x, std::uint32_t p) {
    for (int k = 0; k < 4; ++k)
        x.b[k] = _mm512_xor_si512(x.b[k], _mm512_set1_epi8(static_cast<char>(p >> (8 * k))));
}

// Transposes eight registers as an 8x8 matrix of 64-bit words (twice per 64
// blocks: called, not inlined).
TELBRIX_WIDE __attribute__((noinline)) void Transpose(__m512i* u) {
    __m512i t[8];
    // Pairs of rows: 2x2 blocks of single words.
    for (int i = 0; i < 8; i += 2) {
        t[i] = _mm512_unpacklo_epi64(u[i], u[i + 1]);
        t[i + 1] = _mm512_unpackhi_epi64(u[i], u[i + 1]);
    }
    // Rows two apart: 2x2 blocks of word pairs, within each 256-bit half.
    constexpr int kFirsts[] = {0, 1, 4, 5};
    for (int i : kFirsts) {
        u[i] = _mm512_mask_permutex_epi64(t[i], 0xCC, t[i + 2], 0x44);
        u[i + 2] = _mm512_mask_permutex_epi64(t[i + 2], 0x33, t[i], 0xEE);
    }
    // Rows four apart: the 256-bit halves.
    for (int i = 0; i < 4; ++i) {
        t[i] = _mm512_shuffle_i64x2(u[i], u[i + 4], 0x44);
        t[i + 4] = _mm512_shuffle_i64x2(u[i], u[i + 4], 0xEE);
    }
    for (int i = 0; i < 8; ++i)
        u[i] = t[i];
}

// Byte 8k + j of a register of eight blocks goes to byte 8j + k: the bytes of
// one position of the eight blocks side by side (its own inverse).
TELBRIX_WIDE inline __m512i GroupBytes() {
    alignas(64) std::uint8_t index[64];
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 8; ++k)
            index[8 * j + k] = static_cast<std::uint8_t>(8 * k + j);
    return _mm512_load_si512(index);
}

TELBRIX_WIDE std::size_t Decipher64s(const std::uint32_t* p, const TBlowfishPlanes& planes,
                                     const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    const __m512i group = GroupBytes();
    std::size_t done = 0;
    for (; count - done >= 64; done += 64, in += 512, out += 512) {
        // Register j holds byte j of every block; bytes 0..3 are the left
        // half, most significant first.
        __m512i u[8];
        for (int i = 0; i < 8; ++i)
            u[i] = _mm512_permutexvar_epi8(group, _mm512_loadu_si512(in + 64 * i));
        Transpose(u);
        TWords l{{u[3], u[2], u[1], u[0]}};
        TWords r{{u[7], u[6], u[5], u[4]}};
        XorWord(l, p[17]);
        // One round written once, the halves swapped after each (sixteen
        // copies of its hundred instructions would cost every self-extractor
        // kilobytes); after the sixteenth swap l and r are where they began.
#pragma GCC unroll 1
        for (int round = 16; round >= 1; --round) {
            // The tables are read where they lie: hoisted out of the loop,
            // their 64 registers would be copied to the stack for every 64
            // blocks.
            const TBlowfishPlanes* tables = &planes;
            __asm__("" : "+r"(tables));
            Round(*tables, l, r, p[round]);
            for (int k = 0; k < 4; ++k)
                std::swap(l.b[k], r.b[k]);
        }
        XorWord(r, p[0]);
        // The halves leave swapped.
        __m512i v[8] = {r.b[3], r.b[2], r.b[1], r.b[0], l.b[3], l.b[2], l.b[1], l.b[0]};
        Transpose(v);
        for (int i = 0; i < 8; ++i)
            _mm512_storeu_si512(out + 64 * i, _mm512_permutexvar_epi8(group, v[i]));
    }
    return done;
}

} // namespace

bool WideDecipherAvailable() {
    static const bool available =
        platform::Has512BitFeatures(bit_AVX512F | bit_AVX512BW, bit_AVX512VBMI);
    return available;
}

std::size_t DecipherEcbWide(const std::uint32_t* p, const TBlowfishPlanes& planes,
                            const std::uint8_t* in, std::uint8_t* out, std::size_t count) {
    return Decipher64s(p, planes, in, out, count);
}

#endif

} // namespace telbrix
