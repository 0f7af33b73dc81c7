#include "sfx/sfx.h"

#include "common/le.h"
#include "platform/errors.h"
#include "sfx_record.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace telbrix {
namespace {

using namespace sfx_record;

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

// The parts of a Windows executable's headers that name its certificate
// table: the DOS header points to the PE signature, after it come the file
// header (20 bytes) and the optional header, whose data directories (8 bytes
// each: a position and a size) follow its fixed fields. Entry 4 is the
// certificate table; its position is a file offset, not an address.
constexpr std::int64_t DosPeOffsetField = 0x3C;
constexpr std::int64_t FileHeaderSize = 20;
constexpr std::size_t OptionalHeaderSizeField = 16; // in the file header
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::size_t Pe32DirectoryCountField = 92;
constexpr std::size_t Pe32PlusDirectoryCountField = 108;
constexpr std::uint32_t CertificateDirectory = 4;
constexpr std::size_t DirectoryEntrySize = 8;
// Signing tools start the certificate table on an 8-byte boundary and fill
// the gap before it with zero bytes.
constexpr std::int64_t MaxCertificatePadding = 7;

constexpr std::size_t ElfMachineField = 18;
constexpr std::uint8_t ElfLittleEndian = 1;

// The headers at the start of a program file, read once by one reader for
// every question asked of them here: the system a program is built for,
// where its image ends, where its certificate table is.
struct ProgramHeaders {
    TProgramSystem system; // Unknown: no ELF or PE header, cut, big-endian
    // The file's first bytes (up to 64: an ELF header of 64 bits, the DOS
    // header's pointer to the PE signature). Only the bytes that were read
    // are set, here and in peHeaders.
    std::uint8_t start[64];
    std::size_t startSize = 0;
    // PE: where the signature "PE\0\0" is, and the bytes from it: the
    // signature, the file header and the optional header's magic, as far as
    // the file holds them (at least the signature and the machine field).
    std::int64_t pe = 0;
    std::uint8_t peHeaders[4 + FileHeaderSize + 2];
    std::size_t peHeadersSize = 0;

    const std::uint8_t* fileHeader() const { return peHeaders + 4; }
};

// readAt(position, bytes, count) reads exactly count bytes at position or
// says it could not. Never asks for bytes outside size.
template <class ReadAtFunction>
ProgramHeaders ReadProgramHeaders(const ReadAtFunction& readAt, std::int64_t size) {
    using TFormat = TProgramSystem::TFormat;
    ProgramHeaders headers;
    headers.startSize = static_cast<std::size_t>(
        std::clamp<std::int64_t>(size, 0, static_cast<std::int64_t>(sizeof headers.start)));
    if (!readAt(0, headers.start, headers.startSize)) return headers;
    const std::uint8_t* start = headers.start;
    if (headers.startSize >= ElfMachineField + 2 && start[0] == 0x7F && start[1] == 'E' &&
        start[2] == 'L' && start[3] == 'F') {
        // Both stubs we build are little-endian; a big-endian file is no
        // stub for any system here.
        if (start[5] == ElfLittleEndian)
            headers.system = {TFormat::Elf, ReadLE16(start + ElfMachineField)};
        return headers;
    }
    if (headers.startSize < DosPeOffsetField + 4 || start[0] != 'M' || start[1] != 'Z')
        return headers;
    const std::int64_t pe = ReadLE32(start + DosPeOffsetField);
    constexpr std::int64_t signatureAndMachine = 6;
    if (pe > size - signatureAndMachine) return headers;
    headers.peHeadersSize = static_cast<std::size_t>(
        std::min<std::int64_t>(size - pe, static_cast<std::int64_t>(sizeof headers.peHeaders)));
    if (!readAt(pe, headers.peHeaders, headers.peHeadersSize) ||
        std::memcmp(headers.peHeaders, "PE\0\0", 4) != 0) {
        headers.peHeadersSize = 0;
        return headers;
    }
    headers.pe = pe;
    headers.system = {TFormat::Pe, ReadLE16(headers.peHeaders + 4)};
    return headers;
}

ProgramHeaders ReadProgramHeaders(platform::THandleFile& file, std::int64_t size) {
    return ReadProgramHeaders(
        [&](std::int64_t position, std::uint8_t* bytes, std::size_t count) {
            return ReadAt(file, position, bytes, count);
        },
        size);
}

struct CertificateTable {
    std::int64_t position = 0;
    std::int64_t size = 0;
};

// The certificate table that the executable's headers name, when there is
// one. Every field is checked against the file before it is used.
std::optional<CertificateTable> FindCertificateTable(platform::THandleFile& file,
                                                     std::int64_t fileSize) {
    const ProgramHeaders program = ReadProgramHeaders(file, fileSize);
    if (program.system.Format != TProgramSystem::TFormat::Pe ||
        program.peHeadersSize < sizeof program.peHeaders)
        return std::nullopt;
    const std::int64_t pe = program.pe;
    const std::size_t optionalSize = ReadLE16(program.fileHeader() + OptionalHeaderSizeField);
    const std::uint16_t magic = ReadLE16(program.fileHeader() + FileHeaderSize);
    std::size_t countField = 0;
    if (magic == Pe32Magic)
        countField = Pe32DirectoryCountField;
    else if (magic == Pe32PlusMagic)
        countField = Pe32PlusDirectoryCountField;
    else
        return std::nullopt;

    const std::size_t entry = countField + 4 + CertificateDirectory * DirectoryEntrySize;
    if (optionalSize < entry + DirectoryEntrySize) return std::nullopt;
    const std::int64_t optional = pe + 4 + FileHeaderSize;
    std::uint8_t count[4];
    std::uint8_t directory[DirectoryEntrySize];
    if (optional + static_cast<std::int64_t>(entry + DirectoryEntrySize) > fileSize ||
        !ReadAt(file, optional + static_cast<std::int64_t>(countField), count, sizeof count) ||
        ReadLE32(count) <= CertificateDirectory ||
        !ReadAt(file, optional + static_cast<std::int64_t>(entry), directory, sizeof directory))
        return std::nullopt;
    CertificateTable table{ReadLE32(directory), ReadLE32(directory + 4)};
    if (table.position == 0 || table.size == 0 || table.position > fileSize ||
        table.size > fileSize - table.position)
        return std::nullopt;
    return table;
}

// The trailer whose offset word ends at end (the file's size, or where the
// bytes before a certificate table end); nothing when the word does not name
// a magic followed by a whole record before it.
std::optional<TSfxTrailer> TrailerEndingAt(platform::THandleFile& file, std::int64_t end) {
    if (end < OffsetWordSize) return std::nullopt;

    std::uint8_t word[OffsetWordSize];
    if (!ReadAt(file, end - OffsetWordSize, word, sizeof word)) return std::nullopt;
    const std::int64_t offset = ReadLE32(word);

    // The magic must lie wholly inside the self-extractor's bytes.
    if (offset >= end || end - offset < static_cast<std::int64_t>(SfxMagic.size()))
        return std::nullopt;
    std::array<std::uint8_t, 16> magic;
    if (!ReadAt(file, offset, magic.data(), magic.size()) || magic != SfxMagic) return std::nullopt;

    // The record must end before the offset word begins.
    if (offset + ArchiveOffset > end - OffsetWordSize) return std::nullopt;
    Record record;
    if (!ReadAt(file, offset + RecordOffset, record.data(), record.size())) return std::nullopt;

    TSfxTrailer trailer;
    trailer.Settings = DecodeSfxRecord(record);
    trailer.Offset = static_cast<std::uint32_t>(offset);
    trailer.PayloadSize = end - offset;
    trailer.ArchivePosition = offset + ArchiveOffset;
    trailer.ArchiveSize = end - offset - ArchiveOffset - OffsetWordSize;
    trailer.End = end;
    return trailer;
}

} // namespace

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

std::optional<TSfxTrailer> ReadSfxTrailer(platform::THandleFile& file) {
    const std::int64_t size = file.Size();
    if (size < OffsetWordSize) return std::nullopt;

    // Signed after it was generated, the file ends with the certificate
    // table; the self-extractor's own bytes end before it and before the
    // zero bytes that align it.
    std::optional<TSfxTrailer> trailer;
    if (const auto table = FindCertificateTable(file, size);
        table && table->position + table->size == size) {
        std::uint8_t gap[MaxCertificatePadding];
        const std::int64_t available = std::min(table->position, MaxCertificatePadding);
        const std::int64_t gapStart = table->position - available;
        if (ReadAt(file, gapStart, gap, static_cast<std::size_t>(available))) {
            for (std::int64_t padding = 0; padding <= available && !trailer; ++padding) {
                if (padding > 0 && gap[available - padding] != 0) break;
                trailer = TrailerEndingAt(file, table->position - padding);
            }
        }
    }
    if (!trailer) trailer = TrailerEndingAt(file, size);
    if (trailer) file.Seek(trailer->ArchivePosition, platform::SeekOrigin::Begin);
    return trailer;
}

namespace {

// Reads a little-endian field of size bytes (2, 4 or 8) at offset.
std::uint64_t Field(const std::uint8_t* bytes, std::size_t offset, std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;)
        value = value << 8 | bytes[offset + i];
    return value;
}

// A 16-bit field: a count or an entry size.
std::size_t Field16(const std::uint8_t* bytes, std::size_t offset) {
    return static_cast<std::size_t>(Field(bytes, offset, 2));
}

// Headers of an ELF file: where the tables are and the fields of their
// entries, for 32 and 64 bits.
struct ElfLayout {
    std::size_t headerSize, phOff, shOff, phEntSize, phNum, shEntSize, shNum, addressSize;
    std::size_t pOffset, pFileSize, shType, shOffset, shSize;
};
constexpr ElfLayout Elf32{52, 0x1C, 0x20, 0x2A, 0x2C, 0x2E, 0x30, 4, 4, 0x10, 4, 0x10, 0x14};
constexpr ElfLayout Elf64{64, 0x20, 0x28, 0x36, 0x38, 0x3A, 0x3C, 8, 8, 0x20, 4, 0x18, 0x20};
constexpr std::uint32_t ElfNoBits = 8; // a section that occupies no bytes of the file

// The end of the ELF program in file; header holds the file's first 64 bytes.
std::optional<std::int64_t> ElfImageEnd(platform::THandleFile& file, std::int64_t fileSize,
                                        const std::uint8_t* header) {
    if (header[5] != 1) return std::nullopt; // little-endian only
    const ElfLayout* layout = header[4] == 1 ? &Elf32 : header[4] == 2 ? &Elf64 : nullptr;
    if (layout == nullptr) return std::nullopt;
    const std::size_t word = layout->addressSize;
    std::int64_t end = static_cast<std::int64_t>(layout->headerSize);

    // Each table (program headers, section headers) and what its entries
    // name. Counts are 16-bit and entries short, so nothing here overflows.
    struct Table {
        std::uint64_t offset;
        std::size_t entrySize, count;
        bool sections;
    };
    const Table tables[] = {
        {Field(header, layout->phOff, word), Field16(header, layout->phEntSize),
         Field16(header, layout->phNum), false},
        {Field(header, layout->shOff, word), Field16(header, layout->shEntSize),
         Field16(header, layout->shNum), true},
    };
    for (const Table& table : tables) {
        if (table.count == 0 || table.offset == 0) continue;
        const std::size_t needed =
            table.sections ? layout->shSize + word : layout->pFileSize + word;
        if (table.entrySize < needed || table.offset > static_cast<std::uint64_t>(fileSize))
            return std::nullopt;
        const auto tableSize =
            static_cast<std::int64_t>(table.entrySize) * static_cast<std::int64_t>(table.count);
        const auto tableOffset = static_cast<std::int64_t>(table.offset);
        if (tableSize > fileSize - tableOffset) return std::nullopt;
        end = std::max(end, tableOffset + tableSize);
        std::vector<std::uint8_t> entries(static_cast<std::size_t>(tableSize));
        if (!ReadAt(file, tableOffset, entries.data(), entries.size())) return std::nullopt;
        for (std::size_t i = 0; i < table.count; ++i) {
            const std::uint8_t* entry = entries.data() + i * table.entrySize;
            std::uint64_t offset = 0, size = 0;
            if (table.sections) {
                if (Field(entry, layout->shType, 4) == ElfNoBits) continue;
                offset = Field(entry, layout->shOffset, word);
                size = Field(entry, layout->shSize, word);
            } else {
                offset = Field(entry, layout->pOffset, word);
                size = Field(entry, layout->pFileSize, word);
            }
            // A part that names more than any file can hold is no program.
            constexpr std::uint64_t limit = std::uint64_t{1} << 62;
            if (offset > limit || size > limit) return std::nullopt;
            end = std::max(end, static_cast<std::int64_t>(offset + size));
        }
    }
    return end;
}

// The parts of a PE file's headers that say where its program ends.
constexpr std::size_t PeSectionCountField = 2; // in the file header
constexpr std::size_t PeSymbolTableField = 8;  // in the file header
constexpr std::size_t PeSymbolCountField = 12; // in the file header
constexpr std::size_t PeHeadersSizeField = 60; // in the optional header
constexpr std::size_t PeSectionEntrySize = 40;
constexpr std::size_t PeRawSizeField = 16;    // in a section entry
constexpr std::size_t PeRawPointerField = 20; // in a section entry
constexpr std::int64_t CoffSymbolSize = 18;

std::optional<std::int64_t> PeImageEnd(platform::THandleFile& file, std::int64_t fileSize,
                                       const ProgramHeaders& program) {
    if (program.peHeadersSize < 4 + FileHeaderSize) return std::nullopt;
    const std::int64_t pe = program.pe;
    const std::uint8_t* fileHeader = program.fileHeader();
    const std::size_t sections = ReadLE16(fileHeader + PeSectionCountField);
    const std::size_t optionalSize = ReadLE16(fileHeader + OptionalHeaderSizeField);
    const std::int64_t optional = pe + 4 + FileHeaderSize;
    std::uint8_t headersSize[4];
    if (optionalSize < PeHeadersSizeField + 4 ||
        !ReadAt(file, optional + static_cast<std::int64_t>(PeHeadersSizeField), headersSize, 4))
        return std::nullopt;
    const std::int64_t table = optional + static_cast<std::int64_t>(optionalSize);
    const auto tableSize = static_cast<std::int64_t>(sections * PeSectionEntrySize);
    if (table > fileSize || tableSize > fileSize - table) return std::nullopt;
    std::int64_t end = std::max<std::int64_t>(ReadLE32(headersSize), table + tableSize);
    std::vector<std::uint8_t> entries(static_cast<std::size_t>(tableSize));
    if (!entries.empty() && !ReadAt(file, table, entries.data(), entries.size()))
        return std::nullopt;
    for (std::size_t i = 0; i < sections; ++i) {
        const std::uint8_t* entry = entries.data() + i * PeSectionEntrySize;
        const std::int64_t rawSize = ReadLE32(entry + PeRawSizeField);
        if (rawSize != 0) end = std::max(end, ReadLE32(entry + PeRawPointerField) + rawSize);
    }
    // A symbol table (a program that was not stripped), with the string
    // table after it, whose first 4 bytes give its size.
    const std::int64_t symbols = ReadLE32(fileHeader + PeSymbolTableField);
    if (symbols != 0) {
        std::int64_t symbolsEnd =
            symbols + ReadLE32(fileHeader + PeSymbolCountField) * CoffSymbolSize;
        std::uint8_t stringsSize[4];
        if (symbolsEnd <= fileSize - 4 && ReadAt(file, symbolsEnd, stringsSize, 4))
            symbolsEnd += ReadLE32(stringsSize);
        end = std::max(end, symbolsEnd);
    }
    // A signed program: its certificate table follows the rest, 8-byte
    // aligned.
    if (const auto certificates = FindCertificateTable(file, fileSize);
        certificates && certificates->position <= (end + MaxCertificatePadding) / 8 * 8 &&
        certificates->position >= end)
        end = certificates->position + certificates->size;
    return end;
}

constexpr std::size_t StubMarkSize = sizeof StubMarkText - 1;

// The mark with every byte inverted, made at compile time: the text itself
// never enters a program that only looks for it.
constexpr std::array<std::uint8_t, StubMarkSize> InvertedStubMark = [] {
    std::array<std::uint8_t, StubMarkSize> inverted{};
    for (std::size_t i = 0; i < StubMarkSize; ++i)
        inverted[i] = static_cast<std::uint8_t>(~static_cast<unsigned char>(StubMarkText[i]));
    return inverted;
}();

bool MarkAt(const std::uint8_t* bytes) {
    // Read through volatile: the compiler may not fold the inversion back
    // into a copy of the text.
    const volatile std::uint8_t* mark = InvertedStubMark.data();
    for (std::size_t i = 0; i < StubMarkSize; ++i)
        if (static_cast<std::uint8_t>(~bytes[i]) != mark[i]) return false;
    return true;
}

} // namespace

std::optional<std::int64_t> ExecutableImageEnd(platform::THandleFile& file) {
    const std::int64_t size = file.Size();
    const ProgramHeaders program = ReadProgramHeaders(file, size);
    // An ELF header is read whole, for 32 bits and 64 alike.
    if (program.startSize < sizeof program.start) return std::nullopt;
    if (program.system.Format == TProgramSystem::TFormat::Elf)
        return ElfImageEnd(file, size, program.start);
    if (program.system.Format == TProgramSystem::TFormat::Pe)
        return PeImageEnd(file, size, program);
    return std::nullopt;
}

bool IsStubImage(platform::TByteFile& file) {
    file.Seek(0);
    std::vector<std::uint8_t> buffer(65536);
    std::size_t have = file.BlockRead(buffer.data(), buffer.size());
    const bool elf =
        have >= 4 && buffer[0] == 0x7F && buffer[1] == 'E' && buffer[2] == 'L' && buffer[3] == 'F';
    const bool pe = have >= 2 && buffer[0] == 'M' && buffer[1] == 'Z';
    if (!elf && !pe) return false;
    // The buffer keeps the last StubMarkSize - 1 bytes of each piece in
    // front of the next, so a mark across two pieces is found too.
    for (;;) {
        for (std::size_t i = 0; i + StubMarkSize <= have; ++i)
            if (MarkAt(buffer.data() + i)) return true;
        if (have < StubMarkSize) return false;
        const std::size_t keep = StubMarkSize - 1;
        std::copy(buffer.begin() + static_cast<long>(have - keep),
                  buffer.begin() + static_cast<long>(have), buffer.begin());
        const std::size_t got = file.BlockRead(buffer.data() + keep, buffer.size() - keep);
        if (got == 0) return false;
        have = keep + got;
    }
}

namespace {

constexpr std::uint16_t ElfX8664 = 62;
constexpr std::uint16_t ElfI386 = 3;
constexpr std::uint16_t ElfAarch64 = 183;
constexpr std::uint16_t PeX8664 = 0x8664;
constexpr std::uint16_t PeI386 = 0x14C;
constexpr std::uint16_t PeArm64 = 0xAA64;

} // namespace

TProgramSystem ProgramSystemOf(platform::TByteFile& file) {
    const std::int64_t size = file.Size();
    return ReadProgramHeaders(
               [&](std::int64_t position, std::uint8_t* bytes, std::size_t count) {
                   if (position < 0 || position > size - static_cast<std::int64_t>(count))
                       return false;
                   file.Seek(position);
                   return file.BlockRead(bytes, count) == count;
               },
               size)
        .system;
}

TProgramSystem ProgramSystemOf(const std::string& path) {
    try {
        platform::TByteFile file(path);
        file.Reset(platform::OpenKind::RegularFile);
        return ProgramSystemOf(file);
    } catch (const platform::EInOutError&) {
        return {};
    }
}

std::string SystemName(const TProgramSystem& system) {
    using TFormat = TProgramSystem::TFormat;
    struct Known {
        TFormat format;
        std::uint16_t machine;
        const char* name;
    };
    static constexpr Known known[] = {
        {TFormat::Elf, ElfX8664, "Linux x86-64 (ELF)"},
        {TFormat::Elf, ElfI386, "Linux i386 (ELF)"},
        {TFormat::Elf, ElfAarch64, "Linux ARM64 (ELF)"},
        {TFormat::Pe, PeX8664, "Windows x86-64 (PE)"},
        {TFormat::Pe, PeI386, "Windows i386 (PE)"},
        {TFormat::Pe, PeArm64, "Windows ARM64 (PE)"},
    };
    for (const Known& k : known)
        if (k.format == system.Format && k.machine == system.Machine) return k.name;
    if (system.Format == TFormat::Unknown) return "an unknown system";
    return std::string(system.Format == TFormat::Elf ? "Linux (ELF" : "Windows (PE") +
           ", machine " + std::to_string(system.Machine) + ")";
}

} // namespace telbrix
