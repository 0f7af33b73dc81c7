// The archive writer: builds a volume set that TTelbrix::Restore reads back
// byte for byte. A header record with the set's total, then per file a long
// file record, its data blocks (each with its BlockCrc; compressed where
// that is smaller; Blowfish ECB with a key) and an end-of-file record, and
// finally the end-of-set record. Volumes are split between records, never
// inside one.
//
// TRecordBuilder writes arbitrary records, including invalid ones, for
// tests that feed the reader hostile input.
//
// Paths are Windows form (Windows-1252), as everywhere above the platform.
#pragma once

#include "codecs/lzss32.h"
#include "platform/errors.h"
#include "platform/files.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace telbrix {

struct TWriterOptions {
    // Compress blocks where the encoding is smaller than the data.
    bool Compress = false;
    // How hard the encoder works (every level decodes the same way).
    CompressLevel Level = CompressLevel::Fast;
    // Empty: not encrypted. Otherwise 8 to 65 characters without zero
    // characters (the cipher would silently drop a key outside that).
    std::string Key;
    // 0: one volume. Otherwise the most bytes a volume may hold; it must fit
    // the largest record (LargestRecord).
    std::int64_t VolumeSize = 0;
    // Data bytes per block: 1 to BlockBufferSize, with a key 1 to 4096 (an encrypted
    // payload passes the cipher's 4096-byte buffer). 0 chooses 8192, with a
    // key 4096: both stay below the size at which the reader asks the user
    // to confirm a read.
    std::size_t BlockSize = 0;
};

class TArchiveWriter {
  public:
    // Volumes go to directory (Windows form; "" for the current directory)
    // as baseName.001, baseName.002, ... Raises platform::Exception with a
    // clear message for invalid options (key, block size, volume size).
    TArchiveWriter(std::string directory, std::string baseName, TWriterOptions options);
    ~TArchiveWriter();
    TArchiveWriter(const TArchiveWriter&) = delete;
    TArchiveWriter& operator=(const TArchiveWriter&) = delete;

    // A file given by its stored path and contents. longRecord false writes
    // a short file record (no attributes, no date-time). Raises
    // platform::Exception for an empty stored path or one over 80
    // characters, naming the path.
    void AddFile(const std::string& storedPath, std::vector<std::uint8_t> data,
                 std::uint8_t attributes = platform::faArchive, std::int32_t dosDateTime = 0,
                 bool longRecord = true);
    // A file on disk (Windows form, e.g. the drive form Z:\home\me\x.txt):
    // stored under that path, or under storedPath when one is given, with
    // its attributes (archive bit set) and its DOS date-time; its contents
    // are read when the set is written. Returns the DOS date-time stored: 0
    // or -1 when the file's date lies outside what the format holds (1980
    // to 2107; a restore then gives the file the time of the restore).
    // Raises platform::Exception for a stored path over 80 characters and
    // EInOutError when the file cannot be opened or is no regular file (a
    // FIFO or device is never read: it would wait or never end).
    std::int32_t AddHostFile(const std::string& path);
    std::int32_t AddHostFile(const std::string& path, const std::string& storedPath);

    // A file on disk that turns out to be one of the volumes being written
    // (another name of it: a hard link, a linked folder) is not read, which
    // would store the archive in itself; this names it (the path as added).
    std::function<void(const std::string& path)> OnOwnVolume;

    // A file on disk that cannot be opened when the set is written (it
    // vanished or lost its permissions since it was added, or is no regular
    // file any more) is left out and named here, with the error;
    // without this handler the error ends Write. A file that fails while it
    // is read still ends Write.
    std::function<void(const std::string& path, const platform::EInOutError& error)> OnLeftOut;

    // Told after each block written: the data bytes written so far and the
    // sum of the files' sizes as they were added (a file that grew since
    // may take done beyond total).
    std::function<void(std::int64_t done, std::int64_t total)> OnProgress;

    // Writes the set and returns the paths of the volumes written. Raises
    // platform::EInOutError on file failures and platform::Exception when
    // the data exceed what the header's 32-bit total can count.
    std::vector<std::string> Write();

    // Bytes of the largest record these options can produce: the smallest
    // volume size allowed.
    static std::int64_t LargestRecord(const TWriterOptions& options);
    // The data bytes per block that the options give.
    static std::size_t EffectiveBlockSize(const TWriterOptions& options);

  private:
    struct Entry {
        std::string storedPath;
        std::string hostFile; // read at Write time when not empty
        std::vector<std::uint8_t> data;
        std::int64_t size = 0;
        std::uint8_t attributes = 0;
        std::int32_t dosDateTime = 0;
        bool longRecord = true;
    };
    class Output;
    class BlockEncoder;

    static void CheckStoredPath(const std::string& path);
    // Writes the records of one file (none when it is left out), reading a
    // file on disk in pieces of chunk's size.
    void WriteEntry(const Entry& entry, Output& out, BlockEncoder& blocks,
                    std::vector<std::uint8_t>& chunk);

    std::string directory_;
    std::string baseName_;
    TWriterOptions options_;
    std::vector<Entry> entries_;
};

// Raw records, valid or not, in one byte sequence.
class TRecordBuilder {
  public:
    // A 2-byte tag alone.
    TRecordBuilder& Tag(std::int16_t tag);
    // Bytes as they are.
    TRecordBuilder& Raw(std::span<const std::uint8_t> bytes);
    // Archive header record with the total at its offset.
    TRecordBuilder& Header(std::int32_t total);
    // File records; the length byte is the path's length (cut to 80 bytes
    // of characters) unless lengthByte is given (0 to 255).
    TRecordBuilder& ShortFile(const std::string& path, int lengthByte = -1);
    TRecordBuilder& LongFile(const std::string& path, std::uint8_t attributes,
                             std::int32_t dosDateTime, int lengthByte = -1);
    // A stored (uncompressed, unencrypted) block with the right check value.
    TRecordBuilder& Block(std::span<const std::uint8_t> data);
    // A block record with every field given; the payload follows as given.
    TRecordBuilder& BlockRaw(std::uint8_t compressed, std::uint32_t crc, std::int16_t storedLength,
                             std::int16_t dataLength, std::span<const std::uint8_t> payload);
    TRecordBuilder& EndOfFile();
    TRecordBuilder& EndOfSet();
    TRecordBuilder& Filler();

    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }
    std::vector<std::uint8_t>& MutableBytes() { return bytes_; }
    // Writes the bytes to a file (Windows form), replacing it.
    void WriteTo(const std::string& path) const;

  private:
    std::vector<std::uint8_t> bytes_;
};

} // namespace telbrix
