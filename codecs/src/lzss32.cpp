// ExpandBlock: the decoder of compressed archive blocks, and the work area
// (intermediate buffer) it is given.
//
// A compressed block is decoded in two passes. Pass 1 resolves back-references
// (0xEF items) into the intermediate stream; pass 2 expands the runs (0xEE
// items) of the intermediate stream into the caller's destination.
//
// Most blocks hold no run at all (their data has no 0xEE byte and no run of
// four equal bytes): their intermediate stream is their data. So pass 1
// writes straight into the destination while the stream holds no 0xEE. A
// copy can only repeat bytes already in the stream, so the first 0xEE is a
// literal of the block: there pass 1 moves what it has into the intermediate
// buffer and goes on there, and pass 2 starts at that byte (everything before
// it is already in place). A block without runs is decoded in one pass.
//
// Both passes append whole items only. At the first item that is cut off,
// refers to a position not yet written, or would not fit its buffer, the pass
// ends and that item contributes nothing; everything appended before stays.
// Pass 2 then runs over what pass 1 produced. The caller's check value rejects
// such a block, so the exact bytes only matter for being deterministic.
//
// The passes work item by item like the byte-at-a-time description of the
// format, but in whole pieces: pass 1 finds the next marker among 32 bytes at
// once and copies those 32 bytes whatever their number of literals (the bytes
// past the literals are overwritten by what follows), so that the length of a
// stretch decides no branch; a back-reference is resolved with as few block
// copies as its overlap allows. Where the source or the buffer written has
// less than a piece left, pass 1 goes on byte-exact. The bytes produced are
// the same as those of a byte-by-byte copy in ascending order.
#include "codecs/lzss32.h"

#include "lzss32_format.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace telbrix {

namespace {

using namespace lzss32;

// Pass 1's pieces: literals are scanned and copied 32 bytes at a time, short
// back-references copied in 16-byte chunks. Its fast loop runs while the
// buffer it writes has FastRoom bytes past the stream's end; the intermediate
// buffer has that much slack, so there the fast loop runs to the end.
constexpr std::size_t PieceSize = 32;
constexpr std::size_t ChunkSize = 16;
constexpr std::size_t ShortCopyLength = 64;
constexpr std::size_t FastRoom = 2 * PieceSize;
constexpr std::size_t IntermediateSlack = FastRoom;

// Where the processor has SSE2 (every 64-bit x86), blocks without runs are
// decoded straight into the destination. Elsewhere (32-bit x86 builds) the
// decoder keeps to the intermediate buffer: a second copy of pass 1 in the
// portable word form costs about 3 KB of code, which the 32-bit stub has
// not got to spare.
#if defined(__SSE2__)
constexpr bool DirectDecoding = true;
#else
constexpr bool DirectDecoding = false;
#endif

std::uint16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

void Copy16(std::uint8_t* to, const std::uint8_t* from) {
    std::memcpy(to, from, ChunkSize);
}

constexpr std::uint64_t Ones = 0x0101010101010101u;
constexpr std::uint64_t Highs = 0x8080808080808080u;

// Bit i is set where p[i] (i < 32) is 0xEF, or with bothMarkers 0xEE or 0xEF
// (the two differ in the lowest bit only). The lowest set bit is exact; the
// portable form may set bits above it that are not.
template <bool BothMarkers> std::uint32_t MarkerMask(const std::uint8_t* p) {
#if defined(__SSE2__)
    const __m128i marker = _mm_set1_epi8(static_cast<char>(BackRefMarker));
    __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
    if constexpr (BothMarkers) {
        const __m128i lowBit = _mm_set1_epi8(1);
        low = _mm_or_si128(low, lowBit);
        high = _mm_or_si128(high, lowBit);
    }
    const auto lowMask = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, marker)));
    const auto highMask =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, marker)));
    return lowMask | (highMask << 16);
#else
    std::uint32_t mask = 0;
    for (std::size_t word = 0; word < 4; ++word) {
        // Eight bytes in the order they lie, byte k in bits 8k to 8k + 7.
        std::uint64_t v = 0;
        for (std::size_t k = 0; k < 8; ++k) {
            v |= static_cast<std::uint64_t>(p[word * 8 + k]) << (8 * k);
        }
        if constexpr (BothMarkers) {
            v |= Ones;
        }
        v ^= Ones * BackRefMarker; // marker bytes are now zero
        // The high bit of each zero byte (exact up to the lowest one), then
        // gathered into one bit per byte.
        const std::uint64_t zeros = (v - Ones) & ~v & Highs;
        const std::uint64_t bits = ((zeros >> 7) * 0x0102040810204080u) >> 56;
        mask |= static_cast<std::uint32_t>(bits) << (8 * word);
    }
    return mask;
#endif
}

// Index of the first byte equal to value in [from, end), or end. Short
// distances are found eight bytes at a time inline, longer ones by memchr.
std::size_t FindByte(const std::uint8_t* p, std::size_t from, std::size_t end, std::uint8_t value) {
    const std::uint64_t pattern = Ones * value;
    if constexpr (std::endian::native == std::endian::little) {
        for (int word = 0; word < 4 && end - from >= 8; ++word, from += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + from, sizeof v);
            v ^= pattern; // bytes equal to value are now zero
            const std::uint64_t zeros = (v - Ones) & ~v & Highs;
            if (zeros != 0) {
                // The lowest flag is exact (borrows only run upwards).
                return from + static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
            }
        }
    }
    const void* hit = std::memchr(p + from, value, end - from);
    return hit != nullptr ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(hit) - p)
                          : end;
}

// Appends count bytes that begin at position of the same buffer at its end
// (length), as a byte-by-byte copy in ascending order would, writing nothing
// past length + count. The caller has checked position < length and
// length + count <= the buffer's size.
void CopyBackReference(std::uint8_t* buffer, std::size_t position, std::size_t length,
                       std::size_t count) {
    const std::size_t distance = length - position;
    if (count <= distance) {
        std::memcpy(buffer + length, buffer + position, count);
        return;
    }
    if (distance == 1) {
        std::memset(buffer + length, buffer[position], count);
        return;
    }
    // The copy reads bytes it has written itself, so the appended bytes repeat
    // the pattern buffer[position, length) of `distance` bytes. Whenever a
    // whole number of patterns has been appended, everything from position on
    // is that pattern repeated, so the next piece can be taken from position
    // again, with twice the length each time.
    std::size_t done = 0;
    while (done < count) {
        const std::size_t available = length + done - position;
        const std::size_t piece = available < count - done ? available : count - done;
        std::memcpy(buffer + length + done, buffer + position, piece);
        done += piece;
    }
}

// Where pass 1 stands: read offset in the source, length of the stream.
struct Pass1Position {
    std::size_t r = 0;
    std::size_t n = 0;
};

// Pass 1: compressed block -> stream in out, going on from `at`. The stream
// holds at most BlockBufferSize bytes; out has room for `room` bytes (at
// least that many), all of which pass 1 may write. Direct (out is the
// destination): stops at a literal 0xEE, which it leaves out, and returns
// true with `at` on it. Otherwise returns false, the block done or damaged.
template <bool Direct>
bool ResolveBackReferences(const std::uint8_t* source, std::size_t sourceLength, std::uint8_t* out,
                           std::size_t room, Pass1Position& at) {
    constexpr std::size_t capacity = BlockBufferSize;
    std::size_t n = at.n;
    std::size_t r = at.r;

    // Fast loop: each round appends a stretch of literals (possibly empty)
    // and the item that follows it.
    while (sourceLength - r >= PieceSize && room - n >= FastRoom) {
        const std::uint32_t markers = MarkerMask<Direct>(source + r);
        Copy16(out + n, source + r);
        Copy16(out + n + ChunkSize, source + r + ChunkSize);
        if (markers == 0) {
            r += PieceSize;
            n += PieceSize;
            if (n > capacity) {
                // The stream would grow past its limit: keep the literals
                // that fit and end the pass.
                at.n = capacity;
                return false;
            }
            continue;
        }
        const auto literals = static_cast<std::size_t>(std::countr_zero(markers));
        r += literals;
        n += literals;
        if (n > capacity) {
            at.n = capacity;
            return false;
        }
        if (Direct && source[r] == RunMarker) {
            at.n = n;
            at.r = r;
            return true;
        }
        if (sourceLength - r < BackRefItemSize) {
            break; // the exact loop below finds it cut off
        }
        const std::size_t position = ReadLE16(source + r + BackRefPositionOffset);
        const std::size_t count = ReadLE16(source + r + BackRefCountOffset);
        r += BackRefItemSize;
        if (count == 0) {
            if (n == capacity) {
                at.n = n;
                return false;
            }
            out[n++] = BackRefMarker;
            continue;
        }
        if (position >= n || count > capacity - n) {
            at.n = n;
            return false; // refers to unwritten bytes, or would not fit
        }
        const std::size_t distance = n - position;
        // Chunks no longer than the distance, copied in ascending order, read
        // only bytes written before them: the same bytes as a byte-by-byte
        // copy. Here out has room for 32 bytes past n; the chunks may run
        // past the copy's end into it.
        if (distance >= ChunkSize && count <= PieceSize) {
            Copy16(out + n, out + position);
            Copy16(out + n + ChunkSize, out + position + ChunkSize);
        } else if (distance >= ChunkSize && count <= ShortCopyLength &&
                   room - n >= ShortCopyLength) {
            for (std::size_t k = 0; k < count; k += ChunkSize) {
                Copy16(out + n + k, out + position + k);
            }
        } else {
            CopyBackReference(out, position, n, count);
        }
        n += count;
    }

    // Near the end of the source or of out: item by item, byte-exact.
    while (r < sourceLength) {
        if (source[r] != BackRefMarker && !(Direct && source[r] == RunMarker)) {
            // A stretch of literals up to the next marker.
            std::size_t literalEnd = FindByte(source, r, sourceLength, BackRefMarker);
            if constexpr (Direct) {
                literalEnd = FindByte(source, r, literalEnd, RunMarker);
            }
            const std::size_t literals = literalEnd - r;
            if (literals > capacity - n) {
                std::memcpy(out + n, source + r, capacity - n);
                n = capacity;
                break;
            }
            std::memcpy(out + n, source + r, literals);
            n += literals;
            r = literalEnd;
            continue;
        }
        if (Direct && source[r] == RunMarker) {
            at.n = n;
            at.r = r;
            return true;
        }
        if (sourceLength - r < BackRefItemSize) {
            break; // back-reference cut off by the end of the source
        }
        const std::size_t position = ReadLE16(source + r + BackRefPositionOffset);
        const std::size_t count = ReadLE16(source + r + BackRefCountOffset);
        if (count == 0) {
            if (n == capacity) {
                break;
            }
            out[n++] = BackRefMarker;
        } else {
            if (position >= n || count > capacity - n) {
                break; // refers to unwritten bytes, or would not fit
            }
            CopyBackReference(out, position, n, count);
            n += count;
        }
        r += BackRefItemSize;
    }
    at.n = n;
    return false;
}

// Pass 2: intermediate stream -> destination, from item `from` of the stream
// on, which lands at dest[from] (the stream's bytes before it are literals
// already in place there). Returns the bytes written in all.
std::size_t ExpandRuns(const std::uint8_t* intermediate, std::size_t from, std::size_t n,
                       std::uint8_t* dest, std::size_t capacity) {
    std::size_t out = from;
    std::size_t j = from;
    while (j < n) {
        const std::size_t literalEnd = FindByte(intermediate, j, n, RunMarker);
        const std::size_t literals = literalEnd - j;
        if (literals > capacity - out) {
            // Output beyond the destination: write what fits and end the pass.
            if (capacity > out) {
                std::memcpy(dest + out, intermediate + j, capacity - out);
            }
            return capacity;
        }
        if (literals != 0) {
            std::memcpy(dest + out, intermediate + j, literals);
        }
        out += literals;
        j = literalEnd;
        if (j == n) {
            break;
        }

        if (n - j < RunItemSize) {
            break; // run cut off by the end of the intermediate stream
        }
        const std::uint8_t value = intermediate[j + RunValueOffset];
        const std::size_t count = intermediate[j + RunCountOffset];
        if (count > capacity - out) {
            break; // the run would not fit the destination
        }
        if (count != 0) {
            std::memset(dest + out, value, count);
        }
        out += count;
        j += RunItemSize;
    }
    return out;
}

} // namespace

ExpandWorkArea::ExpandWorkArea()
    : intermediate_(new std::uint8_t[BlockBufferSize + IntermediateSlack]()) {}

ExpandWorkArea::~ExpandWorkArea() {
    delete[] intermediate_;
}

std::int32_t ExpandBlock(ExpandWorkArea& workArea, const std::uint8_t* source,
                         std::uint16_t sourceLength, std::uint8_t* dest,
                         std::uint16_t& outputLength, std::size_t destCapacity) {
    outputLength = 0;
    if (source == nullptr) {
        return 0;
    }
    std::uint8_t* intermediate = workArea.Intermediate();
    std::size_t capacity = destCapacity < MaxOutputLength ? destCapacity : MaxOutputLength;
    if (dest == nullptr) {
        capacity = 0;
    }
    Pass1Position at;
    if (DirectDecoding && capacity >= BlockBufferSize) {
        // Any stream fits the destination: decode straight into it until a
        // run marker shows up.
        if (!ResolveBackReferences<true>(source, sourceLength, dest, destCapacity, at)) {
            outputLength = static_cast<std::uint16_t>(at.n);
            return static_cast<std::int32_t>(at.n);
        }
        // The stream so far is literal data, in place already; it goes on in
        // the intermediate buffer, where back-references can reach it.
        std::memcpy(intermediate, dest, at.n);
    }
    const std::size_t literalPrefix = at.n;
    ResolveBackReferences<false>(source, sourceLength, intermediate,
                                 BlockBufferSize + IntermediateSlack, at);
    outputLength =
        static_cast<std::uint16_t>(ExpandRuns(intermediate, literalPrefix, at.n, dest, capacity));
    return static_cast<std::int32_t>(at.n);
}

} // namespace telbrix
