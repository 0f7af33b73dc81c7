#include "sfx/sfx.h"

#include "common/le.h"

#include <algorithm>
#include <cstring>

namespace telbrix {
namespace {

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

void PutShortString(Record& record, std::size_t offset, const std::string& text) {
    const std::size_t length = std::min(text.size(), ShortStringMax);
    record[offset] = static_cast<std::uint8_t>(length);
    std::copy_n(text.begin(), length, record.begin() + static_cast<std::ptrdiff_t>(offset) + 1);
}

std::string GetShortString(std::span<const std::uint8_t, SfxRecordSize> record,
                           std::size_t offset) {
    const std::size_t length = record[offset];
    const auto* first = record.data() + offset + 1;
    return std::string(first, first + length);
}

// Reads exactly count bytes at position; false when the file cannot give
// them all.
bool ReadAt(platform::THandleFile& file, std::int64_t position, std::uint8_t* dest,
            std::size_t count) {
    if (file.Seek(position, platform::SeekOrigin::Begin) != position) return false;
    while (count > 0) {
        const std::int64_t got = file.Read(dest, count);
        if (got <= 0) return false;
        dest += got;
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace

std::array<std::uint8_t, SfxRecordSize> EncodeSfxRecord(const TSfxSettings& settings) {
    Record record{};
    record[LeadByteOffset] = 1;
    PutShortString(record, SFXTitleOffset, settings.SFXTitle);
    PutShortString(record, UserCommentOffset, settings.UserComment);
    record[OrgLocationsOffset] = settings.OrgLocations ? 1 : 0;
    PutShortString(record, DifferentLocationOffset, settings.DifferentLocation);
    record[PromptUserOffset] = settings.PromptUser ? 1 : 0;
    record[RunPrgAfterOffset] = settings.RunPrgAfter ? 1 : 0;
    PutShortString(record, CommandLineToRunOffset, settings.CommandLineToRun);
    return record;
}

TSfxSettings DecodeSfxRecord(std::span<const std::uint8_t, SfxRecordSize> record) {
    TSfxSettings settings;
    settings.SFXTitle = GetShortString(record, SFXTitleOffset);
    settings.UserComment = GetShortString(record, UserCommentOffset);
    settings.OrgLocations = record[OrgLocationsOffset] != 0;
    settings.DifferentLocation = GetShortString(record, DifferentLocationOffset);
    settings.PromptUser = record[PromptUserOffset] != 0;
    settings.RunPrgAfter = record[RunPrgAfterOffset] != 0;
    settings.CommandLineToRun = GetShortString(record, CommandLineToRunOffset);
    return settings;
}

void WriteSfxHeader(platform::TByteFile& out, const TSfxSettings& settings) {
    out.BlockWrite(SfxMagic.data(), SfxMagic.size());
    const Record record = EncodeSfxRecord(settings);
    out.BlockWrite(record.data(), record.size());
}

std::int64_t CopyInPieces(platform::TByteFile& out, platform::TByteFile& in,
                          const TCopyProgress& progress) {
    // The bytes move in large steps inside the operating system; progress
    // is still reported per piece, as a loop of piece-sized reads and writes
    // would report it.
    constexpr auto piece = static_cast<std::int64_t>(SfxCopyPieceSize);
    constexpr std::int64_t step = piece * 1024; // 4 MiB
    std::int64_t copied = 0;
    for (;;) {
        const std::int64_t got = platform::CopyFileRange(in, out, step);
        if (got == 0) break;
        const std::int64_t end = copied + got;
        while (copied < end) {
            copied = std::min(copied + piece, end);
            if (progress) progress(copied);
        }
    }
    return copied;
}

void WriteSfxOffsetWord(platform::TByteFile& out, std::uint32_t stubSize) {
    std::uint8_t word[OffsetWordSize];
    WriteLE32(word, stubSize);
    out.BlockWrite(word, sizeof word);
}

void WriteSfxTrailer(platform::TByteFile& out, std::uint32_t stubSize, const TSfxSettings& settings,
                     platform::TByteFile& archive) {
    WriteSfxTrailer(out, stubSize, settings, archive, {});
}

void WriteSfxTrailer(platform::TByteFile& out, std::uint32_t stubSize, const TSfxSettings& settings,
                     platform::TByteFile& archive, const TCopyProgress& progress) {
    WriteSfxHeader(out, settings);
    CopyInPieces(out, archive, progress);
    WriteSfxOffsetWord(out, stubSize);
}

std::optional<TSfxTrailer> ReadSfxTrailer(platform::THandleFile& file) {
    const std::int64_t size = file.Size();
    if (size < OffsetWordSize) return std::nullopt;

    std::uint8_t word[OffsetWordSize];
    if (!ReadAt(file, size - OffsetWordSize, word, sizeof word)) return std::nullopt;
    const std::int64_t offset = ReadLE32(word);

    // The magic must lie wholly inside the file.
    if (offset >= size || size - offset < static_cast<std::int64_t>(SfxMagic.size()))
        return std::nullopt;
    std::array<std::uint8_t, 16> magic;
    if (!ReadAt(file, offset, magic.data(), magic.size()) || magic != SfxMagic) return std::nullopt;

    // The record must end before the offset word begins.
    if (offset + ArchiveOffset > size - OffsetWordSize) return std::nullopt;
    Record record;
    if (!ReadAt(file, offset + RecordOffset, record.data(), record.size())) return std::nullopt;

    TSfxTrailer trailer;
    trailer.Settings = DecodeSfxRecord(record);
    trailer.Offset = static_cast<std::uint32_t>(offset);
    trailer.PayloadSize = size - offset;
    trailer.ArchivePosition = offset + ArchiveOffset;
    trailer.ArchiveSize = size - offset - ArchiveOffset - OffsetWordSize;
    return trailer;
}

} // namespace telbrix
