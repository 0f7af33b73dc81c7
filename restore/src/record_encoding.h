// The encoders of archive records: each appends one whole record (tag and
// body, for a data block its tag and header without the payload) to a byte
// vector. The archive writer and TRecordBuilder write every record through
// these. Internal to the restore library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace telbrix::archive {

// A 2-byte tag alone (also an invalid one).
void AppendTag(std::vector<std::uint8_t>& out, std::int16_t tag);
// An archive header record with the set's total of data bytes.
void AppendHeader(std::vector<std::uint8_t>& out, std::int32_t total);
// A short (isLong false) or long file record. The path is cut to 80
// characters; the length byte is lengthByte when it is 0 to 255, else the
// (cut) path's length. A short record has no attributes and no date-time.
void AppendFileRecord(std::vector<std::uint8_t>& out, bool isLong, const std::string& path,
                      std::uint8_t attributes, std::int32_t dosDateTime, int lengthByte = -1);
// The tag and header of a data block record; its payload follows.
void AppendBlockHeader(std::vector<std::uint8_t>& out, std::uint8_t compressed, std::uint32_t crc,
                       std::int16_t storedLength, std::int16_t dataLength);
// A filler record (zero bytes).
void AppendFiller(std::vector<std::uint8_t>& out);

} // namespace telbrix::archive
