// The self-extractor layout: stub image, 16-byte magic, 1028-byte settings
// record, archive bytes, and a final little-endian word holding the stub's
// size (the offset of the magic).
#pragma once

#include "platform/files.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace telbrix {

inline constexpr std::array<std::uint8_t, 16> SfxMagic = {
    0x98, 0x97, 0xA0, 0xA1, 0xF0, 0xF2, 0x02, 0x00, 0x10, 0x92, 0xA9, 0xFF, 0xF0, 0xBC, 0xC1, 0x01};
inline constexpr std::size_t SfxRecordSize = 1028;
// Magic, record and offset word around the archive bytes.
inline constexpr std::size_t SfxOverhead = 16 + SfxRecordSize + 4;

// The options of a self-extractor, as texts and flags.
struct TSfxSettings {
    std::string SFXTitle;
    std::string UserComment; // lines separated by CR LF
    bool OrgLocations = true;
    std::string DifferentLocation;
    bool PromptUser = false;
    bool RunPrgAfter = false;
    std::string CommandLineToRun;
};

// The 1028-byte record: lead byte 1, then four 256-byte short strings and
// three flags at their offsets. Texts over 255 characters are cut; the bytes
// after a short string's characters are zero.
std::array<std::uint8_t, SfxRecordSize> EncodeSfxRecord(const TSfxSettings& settings);
// Reads a record back, ignoring the bytes after each short string; any
// non-zero flag byte is true.
TSfxSettings DecodeSfxRecord(std::span<const std::uint8_t, SfxRecordSize> record);

// Called after each copied piece with the number of bytes copied so far.
using TCopyProgress = std::function<void(std::int64_t copied)>;
inline constexpr std::size_t SfxCopyPieceSize = 4096;

// Copies exactly count bytes from the current position of in, in 4096-byte
// pieces (calling progress(bytes copied so far) after each), and checks
// that in ends right after them. Raises platform::Exception naming in's file
// when it ends before them (cut while it was copied) or holds more (grown),
// and EInOutError on file failures.
void CopyExactly(platform::TByteFile& out, platform::TByteFile& in, std::int64_t count,
                 const TCopyProgress& progress = {});

// One volume of the archive a self-extractor carries, with the size it was
// measured at.
struct TSfxVolume {
    std::string Name; // Windows form or host path
    std::int64_t Size = 0;
};

// What a self-extractor is made of.
struct TSfxContent {
    // The stub program, open for reading at its start, and its size as
    // measured (the offset word holds it).
    platform::TByteFile* Stub = nullptr;
    std::int64_t StubSize = 0;
    TSfxSettings Settings;
    // The archive's volumes, joined in this order into one run of records.
    std::vector<TSfxVolume> Volumes;
    // The record written between two volumes (the archive format's filler
    // that marks a volume boundary); needed only for more than one volume.
    std::vector<std::uint8_t> VolumeMark;
};

// The steps of WriteSelfExtractor, each reported before it starts.
enum class TSfxWriteStep {
    Stub,       // copying the stub program
    Header,     // the magic and the settings record
    Volume,     // a volume (number given), after the mark before it
    OffsetWord, // the final offset word
};
struct TSfxWriteReport {
    // volume: the 0-based number of the volume for Volume, else 0.
    std::function<void(TSfxWriteStep step, std::size_t volume)> Step;
    // Bytes of stub, volumes and marks written so far, after each 4096-byte
    // piece; the whole is StubSize plus the volumes and the marks between.
    TCopyProgress Progress;
};

// Writes a self-extractor to out (open for writing, empty): the stub, the
// 16-byte magic and the 1028-byte settings record, the volumes with a mark
// between each two, and the 4-byte offset word StubSize. Each file is copied
// exactly at its measured size: raises platform::Exception when the stub or
// a volume is of another size now (changed since it was measured), and
// platform::EInOutError on any file failure.
void WriteSelfExtractor(platform::TByteFile& out, const TSfxContent& content,
                        const TSfxWriteReport& report = {});

struct TSfxTrailer {
    TSfxSettings Settings;
    std::uint32_t Offset = 0;         // offset of the magic = stub size
    std::int64_t PayloadSize = 0;     // end - offset
    std::int64_t ArchivePosition = 0; // offset + 1044, the first archive byte
    std::int64_t ArchiveSize = 0;     // end - offset - 1048
    std::int64_t End = 0;             // just after the offset word
};

// Reads the trailer of an open file. The offset word is the file's last 4
// bytes, or, when the file was signed after it was generated (Authenticode
// appends a certificate table that the PE header names, aligned to 8 bytes
// with up to 7 zero bytes), the 4 bytes before that padding and table; End
// tells where the word ends. Nothing (no trailer) when the file is shorter
// than 4 bytes, the offset word names a place at or past its end or fewer
// than 16 bytes before it, the magic differs, or the record does not end
// before the offset word. Never reads outside the file. Found, the file's
// position is ArchivePosition.
std::optional<TSfxTrailer> ReadSfxTrailer(platform::THandleFile& file);

// Where the program in an executable file ends: the end of the furthest part
// that its headers name. ELF (32 or 64 bits, little-endian): the file
// header, the program and section header tables, the segments and the
// sections that occupy bytes of the file. PE: the headers, the section table
// and the sections' raw data, a COFF symbol table with its string table, and
// a certificate table that follows these directly (a signed program; one
// further away was added to a generated self-extractor). Nothing when the
// file does not begin as an ELF or a PE file does or a header it names lies
// outside the file. A part that reaches past the file's end counts (the file
// is then shorter than its program). Never reads outside the file; the
// position afterwards is undefined.
std::optional<std::int64_t> ExecutableImageEnd(platform::THandleFile& file);

// The mark that every stub of ours carries in its program file, by which the
// generator tells it from any other file. The stub keeps this text in its
// image; the generator looks for it without holding it as one piece (see
// IsStubImage), so that the generator's own file does not pass for a stub.
inline constexpr char StubMarkText[] = "TELBRIX pakrun32 stub: self-extractor engine inside";

// True when the file, read from its start, is a program (it begins as an ELF
// or a PE file does) that carries StubMarkText. The position afterwards is
// undefined. Raises EInOutError when reading fails.
bool IsStubImage(platform::TByteFile& file);

// The system a program file is built for, as far as choosing a stub goes:
// its executable format and the processor of its header.
struct TProgramSystem {
    enum class TFormat { Unknown, Elf, Pe };
    TFormat Format = TFormat::Unknown;
    // ELF: e_machine (62 x86-64, 3 i386); PE: the machine field (0x8664
    // x86-64, 0x14C i386). 0 for Unknown.
    std::uint16_t Machine = 0;
    bool operator==(const TProgramSystem&) const = default;
};

// Reads the header of a program file from its start: an ELF file (its
// identification and e_machine, little-endian) or a PE file (the MZ
// header's pointer, the "PE\0\0" signature and the machine field). Unknown
// for anything else, or a header that is cut or points outside the file;
// never reads outside the file. The position afterwards is undefined.
// Raises EInOutError when reading fails.
TProgramSystem ProgramSystemOf(platform::TByteFile& file);
// The same for a file by its name (Windows form or host path); Unknown when
// it cannot be opened or read.
TProgramSystem ProgramSystemOf(const std::string& path);

// The system for a message: "Linux x86-64 (ELF)", "Windows i386 (PE)",
// "an unknown system".
std::string SystemName(const TProgramSystem& system);

} // namespace telbrix
