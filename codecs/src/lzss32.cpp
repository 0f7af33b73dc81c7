// ExpandBlock: the decoder of compressed archive blocks, and the work area
// (intermediate buffer) it is given.
//
// A compressed block is decoded in two passes. Pass 1 resolves back-references
// (0xEF items) into the intermediate buffer; pass 2 expands the runs (0xEE
// items) of the intermediate stream into the caller's destination.
//
// Both passes append whole items only. At the first item that is cut off,
// refers to a position not yet written, or would not fit its buffer, the pass
// ends and that item contributes nothing; everything appended before stays.
// Pass 2 then runs over what pass 1 produced. The caller's check value rejects
// such a block, so the exact bytes only matter for being deterministic.
//
// The passes work item by item like the byte-at-a-time description of the
// format, but move literal stretches with memchr/memcpy and resolve each
// back-reference with as few block copies as its overlap allows. The bytes
// produced are the same as those of a byte-by-byte copy in ascending order.
#include "codecs/lzss32.h"

#include "lzss32_format.h"

#include <bit>
#include <cstring>

namespace telbrix {

namespace {

using namespace lzss32;

// Pass 1 copies short pieces in fixed chunks, which may write up to a chunk
// past the end of the intermediate stream; the buffer has that much slack.
constexpr std::size_t ChunkSize = 16;
constexpr std::size_t ShortCopyLength = 64;
constexpr std::size_t IntermediateSlack = ChunkSize;

std::uint16_t ReadLE16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// Index of the first byte equal to value in [from, end), or end. Short
// distances are found eight bytes at a time inline, longer ones by memchr.
std::size_t FindByte(const std::uint8_t* p, std::size_t from, std::size_t end, std::uint8_t value) {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::uint64_t pattern = ones * value;
    if constexpr (std::endian::native == std::endian::little) {
        for (int word = 0; word < 4 && end - from >= 8; ++word, from += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + from, sizeof v);
            v ^= pattern; // bytes equal to value are now zero
            const std::uint64_t zeros = (v - ones) & ~v & highs;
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
// (length), as a byte-by-byte copy in ascending order would. The caller has
// checked position < length and length + count <= capacity.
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

// Pass 1: compressed block -> intermediate stream. Returns its length.
std::size_t ResolveBackReferences(const std::uint8_t* source, std::size_t sourceLength,
                                  std::uint8_t* intermediate) {
    constexpr std::size_t capacity = BlockBufferSize;
    std::size_t n = 0;
    std::size_t r = 0;
    while (r < sourceLength) {
        if (source[r] != BackRefMarker) {
            // A stretch of literals up to the next back-reference.
            const std::size_t literalEnd = FindByte(source, r, sourceLength, BackRefMarker);
            const std::size_t literals = literalEnd - r;
            if (literals > capacity - n) {
                // The intermediate stream would grow past its limit: keep the
                // literals that fit and end the pass.
                std::memcpy(intermediate + n, source + r, capacity - n);
                return capacity;
            }
            if (literals <= ChunkSize && sourceLength - r >= ChunkSize) {
                // Short stretch: one fixed-size copy; the bytes past its end
                // land in the slack or are overwritten by the next item.
                std::memcpy(intermediate + n, source + r, ChunkSize);
            } else {
                std::memcpy(intermediate + n, source + r, literals);
            }
            n += literals;
            r = literalEnd;
            continue;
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
            intermediate[n++] = BackRefMarker;
        } else {
            if (position >= n || count > capacity - n) {
                break; // refers to unwritten bytes, or would not fit
            }
            if (n - position >= ChunkSize && count <= ShortCopyLength) {
                // Each chunk reads only bytes written before it: the same
                // bytes as a byte-by-byte copy. The last chunk may run up to
                // ChunkSize - 1 bytes into the slack.
                for (std::size_t k = 0; k < count; k += ChunkSize) {
                    std::memcpy(intermediate + n + k, intermediate + position + k, ChunkSize);
                }
            } else {
                CopyBackReference(intermediate, position, n, count);
            }
            n += count;
        }
        r += BackRefItemSize;
    }
    return n;
}

// Pass 2: intermediate stream -> destination. Returns the bytes written.
std::size_t ExpandRuns(const std::uint8_t* intermediate, std::size_t n, std::uint8_t* dest,
                       std::size_t capacity) {
    std::size_t out = 0;
    std::size_t j = 0;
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
    const std::size_t n = ResolveBackReferences(source, sourceLength, intermediate);
    std::size_t capacity = destCapacity < MaxOutputLength ? destCapacity : MaxOutputLength;
    if (dest == nullptr) {
        capacity = 0;
    }
    outputLength = static_cast<std::uint16_t>(ExpandRuns(intermediate, n, dest, capacity));
    return static_cast<std::int32_t>(n);
}

} // namespace telbrix
