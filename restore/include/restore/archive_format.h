// The record layout of TELBRIX backup archives: tags, body sizes and the
// named offsets of every field. Shared by the restore run, the record reader
// of list/test and the archive writer.
//
// A volume set is one stream of records spread over volume files; every
// record is a 2-byte tag (signed 16-bit, little-endian) and a body whose size
// the tag fixes. A record never continues in the next volume.
#pragma once

#include "codecs/block_buffer.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace telbrix::archive {

enum Tag : std::int16_t {
    TagHeader = 0,    // archive header record
    TagShortFile = 1, // file record: path
    TagBlock = 2,     // data block record: block header + payload
    TagEndOfFile = 3, // end of the current file
    TagEndOfSet = 4,  // end of the volume set
    TagLongFile = 5,  // file record: path, attributes, DOS date-time
    TagFiller = 6,    // skipped
};
inline constexpr std::int16_t LastTag = TagFiller;

inline constexpr std::size_t TagSize = 2;

// Archive header record body.
inline constexpr std::size_t HeaderSize = 93;
inline constexpr std::size_t HeaderTotalOffset = 87; // signed 32-bit total of all data lengths

// File record bodies: a short string of at most 80 characters.
inline constexpr std::size_t ShortFileSize = 81;
inline constexpr std::size_t LongFileSize = 86;
inline constexpr std::size_t PathLengthOffset = 0;
inline constexpr std::size_t PathOffset = 1;
inline constexpr std::size_t MaxPathLength = 80;
inline constexpr std::size_t AttributeOffset = 81; // long record: attribute byte
inline constexpr std::size_t DosTimeOffset = 82;   // long record: DOS date-time, 32-bit

// Data block header.
inline constexpr std::size_t BlockHeaderSize = 10;
inline constexpr std::size_t BlockFlagOffset = 0;   // 0 = stored, else compressed
inline constexpr std::size_t BlockSpareOffset = 1;  // not interpreted
inline constexpr std::size_t BlockCrcOffset = 2;    // unsigned 32-bit BlockCrc of the data
inline constexpr std::size_t BlockStoredOffset = 6; // signed 16-bit stored length S
inline constexpr std::size_t BlockDataOffset = 8;   // signed 16-bit data length N

// Filler record body.
inline constexpr std::size_t FillerSize = 81;

// The reader holds one block in buffers of BlockBufferSize bytes: the
// payload on disk and the data length must each fit.
// An encrypted payload passes through the cipher's 4096-byte data buffer.
inline constexpr std::size_t MaxEncryptedPayload = 4096;

// Bytes a block's payload occupies on disk: S, or with encryption S rounded
// up to a multiple of 8 in 16-bit arithmetic. Negative results mean an
// invalid length.
inline std::int32_t PayloadSize(std::int16_t storedLength, bool encrypted) {
    if (!encrypted) return storedLength;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(storedLength + 7) & 0xFFF8u);
}

// Body size of a tag's record, without the payload of a data block; 0 for
// the records without a body, -1 for an invalid tag.
inline std::int32_t BodySize(std::int16_t tag) {
    switch (tag) {
    case TagHeader:
        return HeaderSize;
    case TagShortFile:
        return ShortFileSize;
    case TagBlock:
        return BlockHeaderSize;
    case TagEndOfFile:
    case TagEndOfSet:
        return 0;
    case TagLongFile:
        return LongFileSize;
    case TagFiller:
        return FillerSize;
    default:
        return -1;
    }
}

} // namespace telbrix::archive

namespace telbrix {

// Name of volume n of a set: base name, ".", n with at least three digits
// (TELBX.001, TELBX.1000).
inline std::string VolumeName(const std::string& baseName, std::uint32_t number) {
    std::string digits = std::to_string(number);
    if (digits.size() < 3) digits.insert(0, 3 - digits.size(), '0');
    return baseName + "." + digits;
}

} // namespace telbrix
