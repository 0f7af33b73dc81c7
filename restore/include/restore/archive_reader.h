// The record reader of list and test: walks a volume set without writing
// anything, with the same key handling and the same safe limits as the
// restore run. Used by `telbrix list`/`test` and the stub's --list/--test.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telbrix {

// An archive inside a file that is open already: bytes [Offset, Offset +
// Size) of File hold the whole set, its volumes joined one after the other
// (a self-extractor's own file, from where its trailer says the archive
// begins). File is the caller's and stays open while the archive is read; it
// is read at explicit offsets only (its position is not used, nor kept), and
// never outside those bytes.
struct TEmbeddedArchive {
    const platform::THandleFile* File = nullptr;
    std::string Name; // the file's name (Windows form), for messages
    std::int64_t Offset = 0;
    std::int64_t Size = 0;
};

// Where a volume set lies and how to read it.
struct TArchiveSource {
    std::string Directory;          // Windows form, like BackupOn ("D:\BACKUP\", "/tmp/x")
    std::string BaseName = "TELBX"; // like ArchiveBaseName
    bool Encryption = false;        // payloads padded to 8 bytes
    std::string EncryptionKey;      // decrypt with this key (test only)
    // The set lies inside an open file (null: in volume files); Directory
    // and BaseName are not used then.
    const TEmbeddedArchive* Embedded = nullptr;
};

// One file record of the set.
struct TArchiveEntry {
    std::string Path;             // stored path, Windows-1252
    std::int64_t Size = 0;        // sum of the data lengths of its blocks
    bool HasDetails = false;      // a long record: the two fields below are set
    std::uint8_t Attributes = 0;  // low byte of the Windows attribute bits
    std::int32_t DosDateTime = 0; // local DOS date-time (date in the high word)
    bool Complete = false;        // its end-of-file record was read
};

struct TArchiveScan {
    // 0 the set was read to its end-of-set record, 3 invalid record sequence
    // or a length outside the reader's limits, 5 short read, 6 check value
    // mismatch (test only).
    std::int32_t Result = 0;
    std::vector<TArchiveEntry> Entries;
    std::int32_t TotalBytes = 0; // the (last) header's total
    std::int64_t DataBytes = 0;  // sum of all data lengths read
    std::uint32_t Volumes = 0;   // volumes opened
    std::string Volume;          // volume in which the scan ended (Windows form; the
                                 // file holding an embedded archive)
    std::string Detail;          // English reason when Result is not 0
};

// Lists every file record: payloads are skipped, check values not computed.
// Raises platform::EInOutError when a volume cannot be opened or read.
TArchiveScan ListArchive(const TArchiveSource& source);

// Reads every block as the restore would (decrypts, expands, checks the
// check value) and writes nothing. onEntry, when given, is called after each
// file's end-of-file record. Raises platform::EInOutError like ListArchive.
TArchiveScan TestArchive(const TArchiveSource& source,
                         const std::function<void(const TArchiveEntry&)>& onEntry = {});

// "dd.mm.yyyy hh:nn:ss" of a DOS date-time as stored (local time, no
// conversion), or NoValidDateText when a field lies outside its range (day
// 0, month 0 or over 12, hour over 23, minute over 59, seconds over 58).
std::string DosDateTimeText(std::int32_t dosDateTime);
inline constexpr const char* NoValidDateText = "(no valid date)";
// The attribute letters R, H, S, A in that order, "-" for each one not set.
std::string AttributeText(std::uint8_t attributes);

} // namespace telbrix
