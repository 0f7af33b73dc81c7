// The record reader of list and test: the restore run's record walk without
// any output, reporting what it finds and why it stopped.
#include "restore/archive_reader.h"

#include "block.h"
#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/helpers.h"
#include "common/le.h"
#include "platform/files.h"
#include "restore/archive_format.h"
#include "restore/telbrix.h"

#include <cstdio>
#include <memory>

namespace telbrix {

namespace {

class Scanner {
  public:
    Scanner(const TArchiveSource& source, bool verify,
            const std::function<void(const TArchiveEntry&)>& onEntry)
        : source_(source), verify_(verify), onEntry_(onEntry) {
        if (verify_) {
            readBuffer_.reset(new std::uint8_t[archive::MaxBlockBytes]());
            workBuffer_.reset(new std::uint8_t[archive::MaxBlockBytes]());
            workArea_ = std::make_unique<ExpandWorkArea>();
        }
        decrypting_ = source.Encryption && !source.EncryptionKey.empty();
        if (verify_ && decrypting_) {
            cipher_ = std::make_unique<TBlowFish>(nullptr);
            cipher_->InputType = SourceByteArray;
            cipher_->InputBuffer = readBuffer_.get();
            cipher_->OutputBuffer = workBuffer_.get();
            cipher_->SetKey(source.EncryptionKey);
            cipher_->CipherMode = ECBMode;
        }
    }

    TArchiveScan Run() {
        const std::string directory = AddBackslash(source_.Directory);
        for (std::uint32_t number = 1; !endOfSet_ && scan_.Result == rrDone; ++number) {
            scan_.Volume = directory + VolumeName(source_.BaseName, number);
            volume_.Assign(scan_.Volume);
            volume_.Reset();
            ++scan_.Volumes;
            while (scan_.Result == rrDone && !volume_.Eof()) {
                recordOffset_ = volume_.Position();
                std::uint8_t tagBytes[archive::TagSize];
                if (!ReadExact(tagBytes, sizeof tagBytes)) {
                    Fail(rrShortRead, "the volume ends inside a record tag");
                    break;
                }
                Handle(static_cast<std::int16_t>(ReadLE16(tagBytes)));
            }
            volume_.Close();
        }
        return std::move(scan_);
    }

  private:
    void Handle(std::int16_t tag) {
        switch (tag) {
        case archive::TagHeader: {
            std::uint8_t body[archive::HeaderSize];
            if (!ReadExact(body, sizeof body)) return Fail(rrShortRead, "archive header cut short");
            scan_.TotalBytes =
                static_cast<std::int32_t>(ReadLE32(body + archive::HeaderTotalOffset));
            headerSeen_ = true;
            return;
        }
        case archive::TagShortFile:
        case archive::TagLongFile:
            return FileRecord(tag == archive::TagLongFile);
        case archive::TagBlock:
            return Block();
        case archive::TagEndOfFile:
            if (!inFile_) return Fail(rrInvalidSequence, "end-of-file record outside a file");
            scan_.Entries.back().Complete = true;
            inFile_ = false;
            if (onEntry_) onEntry_(scan_.Entries.back());
            return;
        case archive::TagEndOfSet:
            if (!headerSeen_) {
                return Fail(rrInvalidSequence, "end-of-set record before the archive header");
            }
            endOfSet_ = true;
            return;
        case archive::TagFiller: {
            std::uint8_t body[archive::FillerSize];
            if (!ReadExact(body, sizeof body)) return Fail(rrShortRead, "filler record cut short");
            return;
        }
        default:
            return Fail(rrInvalidSequence, "invalid record tag " + std::to_string(tag));
        }
    }

    void FileRecord(bool isLong) {
        if (!headerSeen_) return Fail(rrInvalidSequence, "file record before the archive header");
        std::uint8_t body[archive::LongFileSize];
        if (!ReadExact(body, isLong ? archive::LongFileSize : archive::ShortFileSize)) {
            return Fail(rrShortRead, "file record cut short");
        }
        const std::size_t length = body[archive::PathLengthOffset];
        if (length > archive::MaxPathLength) {
            return Fail(rrInvalidSequence,
                        "file record with a path length of " + std::to_string(length));
        }
        TArchiveEntry entry;
        entry.Path.assign(reinterpret_cast<const char*>(body + archive::PathOffset), length);
        entry.HasDetails = isLong;
        if (isLong) {
            entry.Attributes = body[archive::AttributeOffset];
            entry.DosDateTime = static_cast<std::int32_t>(ReadLE32(body + archive::DosTimeOffset));
        }
        scan_.Entries.push_back(std::move(entry));
        inFile_ = true;
    }

    void Block() {
        if (!inFile_) return Fail(rrInvalidSequence, "data block outside a file");
        std::uint8_t headerBytes[archive::BlockHeaderSize];
        if (!ReadExact(headerBytes, sizeof headerBytes)) {
            return Fail(rrShortRead, "block header cut short");
        }
        const archive::BlockHeader header = archive::ParseBlockHeader(headerBytes);
        const std::int32_t payload =
            archive::CheckedPayloadSize(header, source_.Encryption, decrypting_);
        if (payload < 0) {
            return Fail(rrInvalidSequence, "block lengths outside the reader's limits (stored " +
                                               std::to_string(header.storedLength) + ", data " +
                                               std::to_string(header.dataLength) + ")");
        }
        if (verify_) {
            if (!ReadExact(readBuffer_.get(), static_cast<std::size_t>(payload))) {
                return Fail(rrShortRead, "block payload cut short");
            }
            if (!archive::DecodeBlock(header, payload, cipher_.get(), readBuffer_.get(),
                                      workBuffer_.get())) {
                return Fail(rrCheckMismatch,
                            "check value mismatch in a block of " + scan_.Entries.back().Path);
            }
        } else {
            const std::int64_t end = volume_.Position() + payload;
            if (end > volume_.Size()) return Fail(rrShortRead, "block payload cut short");
            volume_.Seek(end);
        }
        scan_.Entries.back().Size += header.dataLength;
        scan_.DataBytes += header.dataLength;
    }

    bool ReadExact(void* dest, std::size_t count) {
        return count == 0 || volume_.BlockRead(dest, count) == count;
    }

    void Fail(std::int32_t result, const std::string& detail) {
        scan_.Result = result;
        scan_.Detail = detail + " (record at offset " + std::to_string(recordOffset_) + ")";
    }

    const TArchiveSource& source_;
    bool verify_;
    std::function<void(const TArchiveEntry&)> onEntry_;
    bool decrypting_ = false;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::unique_ptr<std::uint8_t[]> workBuffer_;
    std::unique_ptr<ExpandWorkArea> workArea_;
    std::unique_ptr<TBlowFish> cipher_;
    platform::TByteFile volume_;
    std::int64_t recordOffset_ = 0;
    bool headerSeen_ = false;
    bool inFile_ = false;
    bool endOfSet_ = false;
    TArchiveScan scan_;
};

} // namespace

std::string DosDateTimeText(std::int32_t dosDateTime) {
    const auto value = static_cast<std::uint32_t>(dosDateTime);
    const unsigned date = value >> 16;
    const unsigned time = value & 0xFFFF;
    char text[32];
    std::snprintf(text, sizeof text, "%02u.%02u.%04u %02u:%02u:%02u", date & 0x1F,
                  (date >> 5) & 0x0F, 1980 + (date >> 9), time >> 11, (time >> 5) & 0x3F,
                  (time & 0x1F) * 2);
    return text;
}

std::string AttributeText(std::uint8_t attributes) {
    std::string text = "----";
    if (attributes & 0x01) text[0] = 'R';
    if (attributes & 0x02) text[1] = 'H';
    if (attributes & 0x04) text[2] = 'S';
    if (attributes & 0x20) text[3] = 'A';
    return text;
}

TArchiveScan ListArchive(const TArchiveSource& source) {
    return Scanner(source, false, {}).Run();
}

TArchiveScan TestArchive(const TArchiveSource& source,
                         const std::function<void(const TArchiveEntry&)>& onEntry) {
    return Scanner(source, true, onEntry).Run();
}

} // namespace telbrix
