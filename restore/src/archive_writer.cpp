// The archive writer and the raw record builder.
#include "restore/archive_writer.h"

#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/blockcrc.h"
#include "common/bufferedfile.h"
#include "common/helpers.h"
#include "common/le.h"
#include "platform/errors.h"
#include "platform/exec_bits.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "restore/archive_format.h"
#include "restore/telbrix.h"
#include "record_encoding.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace telbrix {

namespace {

constexpr std::size_t MinKeyLength = 8;
constexpr std::size_t MaxKeyLength = 65;
constexpr std::size_t DefaultBlockSize = 8192;

std::size_t Padded(std::size_t n) {
    return (n + 7) & ~static_cast<std::size_t>(7);
}

std::int64_t HostFileSize(const std::string& path) {
    platform::TByteFile file(path);
    file.Reset(platform::OpenKind::RegularFile);
    const std::int64_t size = file.Size();
    file.Close();
    return size;
}

void ValidateOptions(const TWriterOptions& options) {
    const bool encrypted = !options.Key.empty();
    if (encrypted) {
        if (options.Key.size() < MinKeyLength || options.Key.size() > MaxKeyLength) {
            throw platform::Exception("the key must have 8 to 65 characters (it has " +
                                      std::to_string(options.Key.size()) + ")");
        }
        if (options.Key.find('\0') != std::string::npos) {
            throw platform::Exception("the key must not contain zero characters");
        }
    }
    const std::size_t maxBlock = encrypted ? archive::MaxEncryptedPayload : BlockBufferSize;
    const std::size_t blockSize = TArchiveWriter::EffectiveBlockSize(options);
    if (blockSize < 1 || blockSize > maxBlock) {
        throw platform::Exception("the block size must be 1 to " + std::to_string(maxBlock) +
                                  " bytes" + (encrypted ? " with a key" : ""));
    }
    const std::int64_t largest = TArchiveWriter::LargestRecord(options);
    if (options.VolumeSize < 0 || (options.VolumeSize > 0 && options.VolumeSize < largest)) {
        throw platform::Exception("volume size " + std::to_string(options.VolumeSize) +
                                  " is too small: the largest record takes " +
                                  std::to_string(largest) + " bytes, so a volume needs at least " +
                                  std::to_string(largest));
    }
}

} // namespace

// The volumes being written: splits between records and counts the bytes.
class TArchiveWriter::Output {
  public:
    Output(std::string directory, std::string baseName, std::int64_t volumeSize)
        : directory_(std::move(directory)), baseName_(std::move(baseName)),
          volumeSize_(volumeSize) {}

    // Appends one whole record, starting a new volume first when the record
    // would not fit in the current one.
    void Record(const std::uint8_t* bytes, std::size_t count) {
        if (!file_ || (volumeSize_ > 0 && used_ > 0 &&
                       used_ + static_cast<std::int64_t>(count) > volumeSize_)) {
            NextVolume();
        }
        std::size_t done = 0;
        while (done < count) {
            const std::size_t piece = std::min<std::size_t>(count - done, 32768);
            std::uint16_t written = 0;
            file_->WriteBlock(bytes + done, static_cast<std::uint16_t>(piece), written);
            done += piece;
        }
        used_ += static_cast<std::int64_t>(count);
    }
    void Finish() {
        if (file_) file_->Close();
        file_.reset();
    }
    const std::vector<std::string>& Volumes() const { return volumes_; }
    // Whether a file is one of the volumes written so far.
    bool IsVolume(const platform::TFileIdentity& identity) const {
        return std::find(identities_.begin(), identities_.end(), identity) != identities_.end();
    }

  private:
    void NextVolume() {
        Finish();
        const std::string path =
            AddBackslash(directory_) +
            VolumeName(baseName_, static_cast<std::uint32_t>(volumes_.size() + 1));
        file_ = std::make_unique<TBufferedFile>(path);
        file_->OpenWrite(platform::CreateMode::Replace);
        volumes_.push_back(path);
        if (auto identity = platform::FileIdentity(path)) identities_.push_back(*identity);
        used_ = 0;
    }

    std::string directory_;
    std::string baseName_;
    std::int64_t volumeSize_;
    std::unique_ptr<TBufferedFile> file_;
    std::int64_t used_ = 0;
    std::vector<std::string> volumes_;
    std::vector<platform::TFileIdentity> identities_;
};

TArchiveWriter::TArchiveWriter(std::string directory, std::string baseName, TWriterOptions options)
    : directory_(std::move(directory)), baseName_(std::move(baseName)),
      options_(std::move(options)) {
    ValidateOptions(options_);
}

TArchiveWriter::~TArchiveWriter() {
    // The key stays in memory no longer than the writer.
    std::fill(options_.Key.begin(), options_.Key.end(), '\0');
}

std::size_t TArchiveWriter::EffectiveBlockSize(const TWriterOptions& options) {
    if (options.BlockSize != 0) return options.BlockSize;
    return options.Key.empty() ? DefaultBlockSize : archive::MaxEncryptedPayload;
}

std::int64_t TArchiveWriter::LargestRecord(const TWriterOptions& options) {
    const std::size_t blockSize = EffectiveBlockSize(options);
    const std::size_t payload = options.Key.empty() ? blockSize : Padded(blockSize);
    const std::size_t block = archive::TagSize + archive::BlockHeaderSize + payload;
    const std::size_t header = archive::TagSize + archive::HeaderSize;
    return static_cast<std::int64_t>(std::max(block, header));
}

void TArchiveWriter::CheckStoredPath(const std::string& path) {
    if (path.empty()) {
        throw platform::Exception("a file needs a stored path");
    }
    if (path.size() > archive::MaxPathLength) {
        throw platform::Exception("cannot store " + platform::Cp1252ToUtf8(path) +
                                  ": its path has " + std::to_string(path.size()) +
                                  " characters, more than the 80 an archive file record holds");
    }
}

void TArchiveWriter::AddFile(const std::string& storedPath, std::vector<std::uint8_t> data,
                             std::uint8_t attributes, std::int32_t dosDateTime, bool longRecord) {
    CheckStoredPath(storedPath);
    Entry entry;
    entry.storedPath = storedPath;
    entry.size = static_cast<std::int64_t>(data.size());
    entry.data = std::move(data);
    entry.attributes = attributes;
    entry.dosDateTime = dosDateTime;
    entry.longRecord = longRecord;
    entries_.push_back(std::move(entry));
}

std::int32_t TArchiveWriter::AddHostFile(const std::string& path) {
    return AddHostFile(path, path);
}

std::int32_t TArchiveWriter::AddHostFile(const std::string& path, const std::string& storedPath) {
    CheckStoredPath(storedPath);
    Entry entry;
    entry.storedPath = storedPath;
    entry.hostFile = path;
    entry.size = HostFileSize(path);
    const std::int32_t attr = platform::FileGetAttr(path);
    entry.attributes = static_cast<std::uint8_t>(
        ((attr < 0 ? 0 : static_cast<std::uint32_t>(attr)) | platform::faArchive) &
        ~static_cast<std::uint32_t>(platform::faDirectory | platform::faVolumeID) & 0xFF);
    entry.dosDateTime = GetFileDosTime(path);
    const std::int32_t dosDateTime = entry.dosDateTime;
    entries_.push_back(std::move(entry));
    return dosDateTime;
}

std::vector<std::string> TArchiveWriter::Write() {
    std::int64_t expected = 0;
    for (const Entry& entry : entries_)
        expected += entry.size;
    if (expected > std::numeric_limits<std::int32_t>::max()) {
        throw platform::Exception("the files hold " + std::to_string(expected) +
                                  " bytes, more than an archive can count (2 GiB)");
    }

    std::unique_ptr<TBlowFish> cipher;
    std::vector<std::uint8_t> encrypted(archive::MaxEncryptedPayload + 8);
    if (!options_.Key.empty()) {
        cipher = std::make_unique<TBlowFish>(nullptr);
        cipher->CipherMode = ECBMode;
        cipher->SetKey(options_.Key);
        cipher->PrepareCipher(false);
        cipher->OutputBuffer = encrypted.data();
    }

    Output out(directory_, baseName_, options_.VolumeSize);
    std::vector<std::uint8_t> record;

    auto emitHeader = [&](std::int64_t total) {
        record.clear();
        archive::AppendHeader(record, static_cast<std::int32_t>(total));
        out.Record(record.data(), record.size());
    };
    auto emitTag = [&](std::int16_t tag) {
        record.clear();
        archive::AppendTag(record, tag);
        out.Record(record.data(), record.size());
    };

    std::vector<std::uint8_t> compressed;
    std::int64_t total = 0;
    auto emitBlock = [&](const std::uint8_t* data, std::size_t length) {
        const std::uint32_t crc = BlockCrc(data, static_cast<std::uint16_t>(length));
        const std::uint8_t* payload = data;
        std::size_t stored = length;
        std::uint8_t flag = 0;
        if (options_.Compress && CompressBlock({data, length}, compressed, options_.Level) &&
            compressed.size() < length) {
            payload = compressed.data();
            stored = compressed.size();
            flag = 1;
        }
        std::size_t onDisk = stored;
        if (cipher) {
            std::memcpy(cipher->DataBuffer(), payload, stored);
            cipher->InputLength = static_cast<std::uint16_t>(stored);
            cipher->EncryptBuffer();
            onDisk = Padded(stored);
            payload = encrypted.data();
        }
        record.clear();
        archive::AppendBlockHeader(record, flag, crc, static_cast<std::int16_t>(stored),
                                   static_cast<std::int16_t>(length));
        record.insert(record.end(), payload, payload + onDisk);
        out.Record(record.data(), record.size());
        total += static_cast<std::int64_t>(length);
        if (OnProgress) OnProgress(total, expected);
    };

    emitHeader(expected);
    const std::size_t blockSize = EffectiveBlockSize(options_);
    std::vector<std::uint8_t> chunk(blockSize);
    for (const Entry& entry : entries_) {
        if (!entry.hostFile.empty()) {
            const auto identity = platform::FileIdentity(entry.hostFile);
            if (identity && out.IsVolume(*identity)) {
                if (OnOwnVolume) OnOwnVolume(entry.hostFile);
                continue;
            }
        }
        // A file on disk is opened before its record is written: one that
        // cannot be opened any more leaves no trace in the set.
        platform::TByteFile file(entry.hostFile);
        if (!entry.hostFile.empty()) {
            try {
                file.Reset(platform::OpenKind::RegularFile);
            } catch (const platform::EInOutError& error) {
                if (!OnLeftOut) throw;
                OnLeftOut(entry.hostFile, error);
                continue;
            }
        }
        record.clear();
        archive::AppendFileRecord(record, entry.longRecord, entry.storedPath, entry.attributes,
                                  entry.dosDateTime);
        out.Record(record.data(), record.size());

        if (entry.hostFile.empty()) {
            for (std::size_t at = 0; at < entry.data.size(); at += blockSize) {
                emitBlock(entry.data.data() + at, std::min(blockSize, entry.data.size() - at));
            }
        } else {
            for (;;) {
                const std::size_t got = file.BlockRead(chunk.data(), chunk.size());
                if (got == 0) break;
                emitBlock(chunk.data(), got);
            }
            file.Close();
        }
        emitTag(archive::TagEndOfFile);
    }
    emitTag(archive::TagEndOfSet);
    out.Finish();

    if (total != expected) {
        // A file changed its size while it was read: correct the total.
        if (total > std::numeric_limits<std::int32_t>::max()) {
            throw platform::Exception("the files hold " + std::to_string(total) +
                                      " bytes, more than an archive can count (2 GiB)");
        }
        platform::TByteFile first(out.Volumes().front());
        first.ResetReadWrite();
        first.Seek(static_cast<std::int64_t>(archive::TagSize + archive::HeaderTotalOffset));
        std::uint8_t bytes[4];
        WriteLE32(bytes, static_cast<std::uint32_t>(total));
        first.BlockWrite(bytes, sizeof bytes);
        first.Close();
    }
    return out.Volumes();
}

// ---- TRecordBuilder -------------------------------------------------------

TRecordBuilder& TRecordBuilder::Tag(std::int16_t tag) {
    archive::AppendTag(bytes_, tag);
    return *this;
}

TRecordBuilder& TRecordBuilder::Raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

TRecordBuilder& TRecordBuilder::Header(std::int32_t total) {
    archive::AppendHeader(bytes_, total);
    return *this;
}

TRecordBuilder& TRecordBuilder::ShortFile(const std::string& path, int lengthByte) {
    archive::AppendFileRecord(bytes_, false, path, 0, 0, lengthByte);
    return *this;
}

TRecordBuilder& TRecordBuilder::LongFile(const std::string& path, std::uint8_t attributes,
                                         std::int32_t dosDateTime, int lengthByte) {
    archive::AppendFileRecord(bytes_, true, path, attributes, dosDateTime, lengthByte);
    return *this;
}

TRecordBuilder& TRecordBuilder::Block(std::span<const std::uint8_t> data) {
    const auto length = static_cast<std::int16_t>(data.size());
    return BlockRaw(0, BlockCrc(data.data(), static_cast<std::uint16_t>(data.size())), length,
                    length, data);
}

TRecordBuilder& TRecordBuilder::BlockRaw(std::uint8_t compressed, std::uint32_t crc,
                                         std::int16_t storedLength, std::int16_t dataLength,
                                         std::span<const std::uint8_t> payload) {
    archive::AppendBlockHeader(bytes_, compressed, crc, storedLength, dataLength);
    return Raw(payload);
}

TRecordBuilder& TRecordBuilder::EndOfFile() {
    return Tag(archive::TagEndOfFile);
}
TRecordBuilder& TRecordBuilder::EndOfSet() {
    return Tag(archive::TagEndOfSet);
}

TRecordBuilder& TRecordBuilder::Filler() {
    archive::AppendFiller(bytes_);
    return *this;
}

void TRecordBuilder::WriteTo(const std::string& path) const {
    platform::TByteFile file(path);
    file.Rewrite(platform::CreateMode::Replace);
    if (!bytes_.empty()) file.BlockWrite(bytes_.data(), bytes_.size());
    file.Close();
}

} // namespace telbrix
