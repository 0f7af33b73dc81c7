// The settings record's layout and the trailer's offsets, shared by the
// reading and the writing half of the self-extractor format.
#pragma once

#include "sfx/sfx.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace telbrix::sfx_record {

// Offsets of the fields in the settings record.
constexpr std::size_t LeadByteOffset = 0;
constexpr std::size_t SFXTitleOffset = 1;
constexpr std::size_t UserCommentOffset = 257;
constexpr std::size_t OrgLocationsOffset = 513;
constexpr std::size_t DifferentLocationOffset = 514;
constexpr std::size_t PromptUserOffset = 770;
constexpr std::size_t RunPrgAfterOffset = 771;
constexpr std::size_t CommandLineToRunOffset = 772;

// A short string: a length byte and up to 255 characters in 256 bytes.
constexpr std::size_t ShortStringSize = 256;
constexpr std::size_t ShortStringMax = ShortStringSize - 1;

static_assert(CommandLineToRunOffset + ShortStringSize == SfxRecordSize);

// Offsets relative to the magic (the stub size).
constexpr std::int64_t RecordOffset = 16;
constexpr std::int64_t ArchiveOffset = RecordOffset + SfxRecordSize; // 1044
constexpr std::int64_t OffsetWordSize = 4;

using Record = std::array<std::uint8_t, SfxRecordSize>;

} // namespace telbrix::sfx_record
