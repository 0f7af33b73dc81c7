// The block codec of compressed archive blocks: back-references (0xEF) over a
// run-length coded stream (0xEE).
#pragma once

#include "codecs/block_buffer.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace telbrix {

// The intermediate buffer ExpandBlock works in. Whoever decodes owns one and
// passes it to every call; a work area serves one call at a time, so each
// thread that decodes uses its own. Nothing is carried from one call to the
// next.
class ExpandWorkArea {
  public:
    ExpandWorkArea();
    ~ExpandWorkArea();
    ExpandWorkArea(const ExpandWorkArea&) = delete;
    ExpandWorkArea& operator=(const ExpandWorkArea&) = delete;

    // BlockBufferSize bytes and the decoder's slack.
    std::uint8_t* Intermediate() { return intermediate_; }

  private:
    std::uint8_t* intermediate_;
};

// Decodes sourceLength bytes of a compressed block into dest, which has room
// for destCapacity bytes (the restore passes BlockBufferSize), working in
// workArea. outputLength is set to 0 on entry and counts the bytes decoded
// into dest; the result is the length of the intermediate stream of the first
// pass. Safety: never reads outside the source or writes outside the first
// destCapacity bytes of dest or the intermediate buffer; dest's bytes past
// outputLength may be overwritten (the decoder moves data in whole pieces).
// Malformed input (an item cut off by the end of the source, a position at or
// past the current intermediate length, an intermediate stream over
// BlockBufferSize bytes, a run cut off, output beyond destCapacity or 65535
// bytes) ends the pass where it stands; the caller's check value then rejects
// the block. Each pass appends whole items only: the item that is cut off,
// refers to an unwritten position, or does not fit adds nothing (a
// back-reference whose copy would pass BlockBufferSize bytes copies nothing, a
// run that would pass the capacity writes nothing), while single literals fill
// their buffer up to the limit. Pass 2 then expands what pass 1 produced.
// Without a source nothing is decoded (result 0).
std::int32_t ExpandBlock(ExpandWorkArea& workArea, const std::uint8_t* source,
                         std::uint16_t sourceLength, std::uint8_t* dest,
                         std::uint16_t& outputLength, std::size_t destCapacity = BlockBufferSize);

// How hard CompressBlock looks for back-references. Every level's output is
// read by the same ExpandBlock.
enum class CompressLevel {
    Fast, // greedy, two candidates per position: fast, a few percent larger
    Best, // optimal parse over the longest match at every position: smallest, slower
};

// Encodes up to BlockBufferSize data bytes into the two-layer form that
// ExpandBlock reads: runs (0xEE) first, then absolute back-references (0xEF)
// over the run-coded stream, whose length never exceeds BlockBufferSize. 0xEE and 0xEF data
// bytes are always encoded correctly. Returns false (and leaves out
// unspecified) when the encoding is not smaller than the data, so that the
// caller stores the block as it is. ExpandBlock(CompressBlock(x)) == x at
// every level. Needs no work area; safe to call on several threads at once.
bool CompressBlock(std::span<const std::uint8_t> data, std::vector<std::uint8_t>& out,
                   CompressLevel level = CompressLevel::Fast);

// The size of the smallest encoding of data that the back-references can
// reach over its run coding, found by an optimal parse that examines every
// earlier position sharing the first four bytes: the floor CompressBlock's
// levels are measured against (references shorter than four bytes, which only
// pay over escaped 0xEF bytes, are left out). 0 when the data is empty, over
// BlockBufferSize bytes, or its run coding does not fit. Slow; for measurements.
std::size_t SmallestEncodingSize(std::span<const std::uint8_t> data);

} // namespace telbrix
