// Data block records: the block header fields, the limits a reader checks
// before it reads a payload, and the decoding of a payload into the block's
// data (decrypt, expand, check). Shared by the restore run and the record
// reader of list/test; internal to the restore library.
#pragma once

#include "restore/archive_format.h"

#include <cstdint>

namespace telbrix {

class TBlowFish;
class ExpandWorkArea;

namespace archive {

struct BlockHeader {
    std::uint8_t compressed = 0;   // 0 = stored
    std::uint32_t crc = 0;         // BlockCrc of the data
    std::int16_t storedLength = 0; // S
    std::int16_t dataLength = 0;   // N
};

// Reads the fields of a 10-byte block header.
BlockHeader ParseBlockHeader(const std::uint8_t* bytes);

// The payload size on disk of a block (S, or S padded to 8 with encryption),
// or -1 when a length lies outside what the reader can hold: S, N or the
// payload outside 0 to BlockBufferSize, or a payload to decrypt over 4096 bytes.
std::int32_t CheckedPayloadSize(const BlockHeader& header, bool encryption, bool decrypting);

// Turns the payload (payloadSize bytes at the start of readBuffer) into the
// block's data (dataLength bytes at the start of readBuffer), going through
// workBuffer where it must: decrypts with cipher when given (its key's
// tables set up, as MakeBlockCipher does; a stored block is deciphered in
// place in readBuffer), then expands a compressed block from
// workBuffer (in the decoder's workArea); a stored, unencrypted block stays where it is. Both
// buffers hold BlockBufferSize; the header must have passed CheckedPayloadSize. Returns whether
// BlockCrc over the data equals the header's check value.
bool DecodeBlock(const BlockHeader& header, std::int32_t payloadSize, TBlowFish* cipher,
                 std::uint8_t* readBuffer, std::uint8_t* workBuffer, ExpandWorkArea& workArea);

} // namespace archive
} // namespace telbrix
