// The encoders of archive records.
#include "record_encoding.h"

#include "common/le.h"
#include "restore/archive_format.h"

#include <algorithm>
#include <cstring>

namespace telbrix::archive {

namespace {

// Appends count zero bytes and returns where they start.
std::uint8_t* Grow(std::vector<std::uint8_t>& out, std::size_t count) {
    // The start is kept as an offset because resize may move the bytes. For the same reason the
    // returned pointer holds only until the vector grows again: callers append the tag first and
    // fill in the body before adding more.
    const std::size_t at = out.size();
    out.resize(at + count, 0);
    return out.data() + at;
}

} // namespace

void AppendTag(std::vector<std::uint8_t>& out, std::int16_t tag) {
    WriteLE16(Grow(out, TagSize), static_cast<std::uint16_t>(tag));
}

void AppendHeader(std::vector<std::uint8_t>& out, std::int32_t total) {
    AppendTag(out, TagHeader);
    WriteLE32(Grow(out, HeaderSize) + HeaderTotalOffset, static_cast<std::uint32_t>(total));
}

void AppendFileRecord(std::vector<std::uint8_t>& out, bool isLong, const std::string& path,
                      std::uint8_t attributes, std::int32_t dosDateTime, int lengthByte) {
    AppendTag(out, isLong ? TagLongFile : TagShortFile);
    std::uint8_t* body = Grow(out, isLong ? LongFileSize : ShortFileSize);
    const std::size_t chars = std::min(path.size(), MaxPathLength);
    // A given lengthByte changes this byte alone, not the characters copied. With lengthByte 200
    // and a path of 5 characters, the record claims 200 but holds 5, and TRecordReader refuses it
    // as over the limit.
    body[PathLengthOffset] = static_cast<std::uint8_t>(
        lengthByte >= 0 && lengthByte <= 255 ? lengthByte : static_cast<int>(chars));
    // No terminator is written; the rest of the path field keeps the zeros from Grow.
    if (chars > 0) std::memcpy(body + PathOffset, path.data(), chars);
    if (isLong) {
        body[AttributeOffset] = attributes;
        WriteLE32(body + DosTimeOffset, static_cast<std::uint32_t>(dosDateTime));
    }
}

void AppendBlockHeader(std::vector<std::uint8_t>& out, std::uint8_t compressed, std::uint32_t crc,
                       std::int16_t storedLength, std::int16_t dataLength) {
    AppendTag(out, TagBlock);
    std::uint8_t* header = Grow(out, BlockHeaderSize);
    header[BlockFlagOffset] = compressed;
    WriteLE32(header + BlockCrcOffset, crc);
    // The casts keep the bit pattern, so a length of -1 is stored as FF FF.
    WriteLE16(header + BlockStoredOffset, static_cast<std::uint16_t>(storedLength));
    WriteLE16(header + BlockDataOffset, static_cast<std::uint16_t>(dataLength));
}

void AppendFiller(std::vector<std::uint8_t>& out) {
    AppendTag(out, TagFiller);
    Grow(out, FillerSize);
}

} // namespace telbrix::archive
