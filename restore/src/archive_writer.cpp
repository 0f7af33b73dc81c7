// The archive writer and the raw record builder.
#include "restore/archive_writer.h"

#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/blockcrc.h"
#include "common/bufferedfile.h"
#include "common/helpers.h"
#include "common/le.h"
#include "platform/errors.h"
#include "platform/file_identity.h"
#include "platform/paths.h"
#include "platform/system.h"
#include "record_encoding.h"
#include "restore/archive_format.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace telbrix {

namespace {

// Writes a set of archive volumes from queued files, and separately assembles archives record by
// record without checks. Files are queued first, either as bytes in memory or as a path on disk;
// the options are checked once, on construction. Write then sends a header, each file's records
// and an end-of-set tag through one Output, which decides where volumes split. File data passes
// through one BlockEncoder, which adds the check value, compresses where that helps and encrypts
// with a key. Its byte count is compared with the header's total at the end, and the header is
// patched when they differ. TRecordBuilder shares only the record encoding helpers and collects
// its bytes in memory.
constexpr std::size_t MinKeyLength = 8;
constexpr std::size_t MaxKeyLength = 65;
constexpr std::size_t DefaultBlockSize = 8192;

// Rounds up to the cipher's 8-byte unit by adding 7 and clearing the low three bits: 13 becomes
// 20, then 16, while 16 stays 16.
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

// Raises when the header's 32-bit total cannot count total bytes.
void CheckCountable(std::int64_t total) {
    // The limit itself still passes. Write relies on this check before it narrows a total to 32
    // bits for the header.
    if (total > std::numeric_limits<std::int32_t>::max()) {
        throw platform::Exception("the files hold " + std::to_string(total) +
                                  " bytes, more than an archive can count (2 GiB)");
    }
}

void ValidateOptions(const TWriterOptions& options) {
    const bool encrypted = !options.Key.empty();
    if (encrypted) {
        // An empty key means no encryption, so the length limits apply only once a key is given.
        if (options.Key.size() < MinKeyLength || options.Key.size() > MaxKeyLength) {
            throw platform::Exception("the key must have 8 to 65 characters (it has " +
                                      std::to_string(options.Key.size()) + ")");
        }
        if (options.Key.find('\0') != std::string::npos) {
            throw platform::Exception("the key must not contain zero characters");
        }
    }
    // CheckedPayloadSize refuses an encrypted payload above MaxEncryptedPayload and any payload
    // above BlockBufferSize, so blocks beyond these limits could not be read back.
    const std::size_t maxBlock = encrypted ? archive::MaxEncryptedPayload : BlockBufferSize;
    // The resolved size is checked, so a BlockSize of 0 passes as the default instead of failing
    // the lower limit.
    const std::size_t blockSize = TArchiveWriter::EffectiveBlockSize(options);
    if (blockSize < 1 || blockSize > maxBlock) {
        throw platform::Exception("the block size must be 1 to " + std::to_string(maxBlock) +
                                  " bytes" + (encrypted ? " with a key" : ""));
    }
    const std::int64_t largest = TArchiveWriter::LargestRecord(options);
    // A volume size of 0 means one volume without a limit. Records are not split across volumes,
    // so a limit below the largest record could not be kept.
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
        // With a limit of 10000 and 6000 bytes used, a record of 5000 would reach 11000 and goes
        // to a new volume, while one of 4000 fills the current volume exactly and stays. The test
        // for used_ above 0 keeps an empty volume from being abandoned for another.
        if (!file_ || (volumeSize_ > 0 && used_ > 0 &&
                       used_ + static_cast<std::int64_t>(count) > volumeSize_)) {
            NextVolume();
        }
        std::size_t done = 0;
        while (done < count) {
            // WriteBlock takes a 16-bit count, so a longer record goes out in pieces of at most
            // 32768 bytes.
            const std::size_t piece = std::min<std::size_t>(count - done, 32768);
            std::uint16_t written = 0;
            file_->WriteBlock(bytes + done, static_cast<std::uint16_t>(piece), written);
            done += piece;
        }
        used_ += static_cast<std::int64_t>(count);
    }
    // Appends a record that is a tag alone.
    void Tag(std::int16_t tag) {
        std::vector<std::uint8_t> record;
        archive::AppendTag(record, tag);
        Record(record.data(), record.size());
    }
    void Finish() {
        // Harmless when no volume is open, which is the case when NextVolume calls this before the
        // first volume.
        if (file_) file_->Close();
        file_.reset();
    }
    const std::vector<std::string>& Volumes() const { return volumes_; }
    // Whether a file is one of the volumes written so far.
    bool IsVolume(const platform::TFileIdentity& identity) const {
        // Compares file identities instead of paths, so a volume is recognised even when it is
        // reached by another spelling of its path.
        return std::find(identities_.begin(), identities_.end(), identity) != identities_.end();
    }

  private:
    void NextVolume() {
        Finish();
        // Volumes are numbered from 1: the count of volumes so far is still 0 when the first is
        // named.
        const std::string path =
            AddBackslash(directory_) +
            VolumeName(baseName_, static_cast<std::uint32_t>(volumes_.size() + 1));
        file_ = std::make_unique<TBufferedFile>(path, TBufferedFile::StreamBufferSize);
        file_->OpenWrite(platform::CreateMode::Replace);
        volumes_.push_back(path);
        // The identity can be asked for only now that the file has been created. If none is
        // available, the volume is still listed but IsVolume cannot recognise it.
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
    // Bad options raise here, before any file is queued or any volume created.
    ValidateOptions(options_);
}

TArchiveWriter::~TArchiveWriter() {
    // The key stays in memory no longer than the writer.
    std::fill(options_.Key.begin(), options_.Key.end(), '\0');
}

std::size_t TArchiveWriter::EffectiveBlockSize(const TWriterOptions& options) {
    // A BlockSize of 0 asks for the default: the largest permitted block with a key,
    // DefaultBlockSize without one.
    if (options.BlockSize != 0) return options.BlockSize;
    return options.Key.empty() ? DefaultBlockSize : archive::MaxEncryptedPayload;
}

std::int64_t TArchiveWriter::LargestRecord(const TWriterOptions& options) {
    const std::size_t blockSize = EffectiveBlockSize(options);
    // The uncompressed size is the worst case, because Emit keeps a compressed payload only when
    // it is smaller. With a key the padding counts too: a block size of 100 gives a payload of
    // 104.
    const std::size_t payload = options.Key.empty() ? blockSize : Padded(blockSize);
    const std::size_t block = archive::TagSize + archive::BlockHeaderSize + payload;
    const std::size_t header = archive::TagSize + archive::HeaderSize;
    // With a very small block size the archive header can be the larger record, so both are
    // compared.
    return static_cast<std::int64_t>(std::max(block, header));
}

void TArchiveWriter::CheckStoredPath(const std::string& path) {
    if (path.empty()) {
        throw platform::Exception("a file needs a stored path");
    }
    // A path of exactly MaxPathLength characters is accepted. Both ways of adding a file check
    // this before they queue anything, so a refused path leaves the list unchanged.
    if (path.size() > archive::MaxPathLength) {
        throw platform::Exception("cannot store " + path + ": its path has " +
                                  std::to_string(path.size()) +
                                  " characters, more than the 80 an archive file record holds");
    }
}

void TArchiveWriter::AddFile(const std::string& storedPath, std::vector<std::uint8_t> data,
                             std::uint8_t attributes, std::int32_t dosDateTime, bool longRecord) {
    CheckStoredPath(storedPath);
    Entry entry;
    entry.storedPath = storedPath;
    // The size must be taken before the next line moves the data away. The entry's hostFile stays
    // empty, which is how WriteEntry knows that the bytes are in memory.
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

// Only the size, attributes and time are read now; the contents are read during Write. The file
// must therefore still be there then, and its size may have changed.
std::int32_t TArchiveWriter::AddHostFile(const std::string& path, const std::string& storedPath) {
    CheckStoredPath(storedPath);
    Entry entry;
    entry.storedPath = storedPath;
    entry.hostFile = path;
    entry.size = HostFileSize(path);
    const std::int32_t attr = platform::FileGetAttr(path);
    // A negative result from the attribute query counts as no attributes. The archive bit is then
    // set and the directory and volume label bits are cleared, so a read-only file is stored as
    // read-only plus archive.
    entry.attributes = static_cast<std::uint8_t>(
        ((attr < 0 ? 0 : static_cast<std::uint32_t>(attr)) | platform::faArchive) &
        ~static_cast<std::uint32_t>(platform::faDirectory | platform::faVolumeID) & 0xFF);
    entry.dosDateTime = GetFileDosTime(path);
    // Copied out because the entry is moved into the list before the return.
    const std::int32_t dosDateTime = entry.dosDateTime;
    entries_.push_back(std::move(entry));
    return dosDateTime;
}

// Turns a file's data into block records: the check value, the encoding
// where it is smaller than the data, the cipher with a key.
class TArchiveWriter::BlockEncoder {
  public:
    explicit BlockEncoder(const TWriterOptions& options)
        : options_(options), encrypted_(archive::MaxEncryptedPayload + 8) {
        // Without a key cipher_ stays null, and Emit takes that as the sign to leave the payload
        // unencrypted.
        if (options_.Key.empty()) return;
        cipher_ = std::make_unique<TBlowFish>(nullptr);
        cipher_->CipherMode = ECBMode;
        // The key is set up once for all blocks; ECB carries no state from one block to the next,
        // so each can be deciphered alone.
        cipher_->SetKey(options_.Key);
        cipher_->PrepareCipher(false);
        // The cipher keeps this raw pointer, so encrypted_ must not be resized or reallocated
        // while the encoder lives.
        cipher_->OutputBuffer = encrypted_.data();
    }

    // Appends the block record of length bytes at data to out.
    void Emit(Output& out, const std::uint8_t* data, std::size_t length) {
        // Taken over the plain data, before compression and encryption, because DecodeBlock
        // compares it after undoing both.
        const std::uint32_t crc = BlockCrc(data, static_cast<std::uint16_t>(length));
        const std::uint8_t* payload = data;
        std::size_t stored = length;
        std::uint8_t flag = 0;
        // The encoded form must be strictly smaller; at equal size the data is stored as it is,
        // with flag 0.
        if (options_.Compress && CompressBlock({data, length}, compressed_, options_.Level) &&
            compressed_.size() < length) {
            payload = compressed_.data();
            stored = compressed_.size();
            flag = 1;
        }
        std::size_t onDisk = stored;
        if (cipher_) {
            // The cipher works from its own input buffer, so the payload is copied there and the
            // result is picked up from encrypted_.
            std::memcpy(cipher_->DataBuffer(), payload, stored);
            cipher_->InputLength = static_cast<std::uint16_t>(stored);
            cipher_->EncryptBuffer();
            // Encryption writes whole 8-byte units: a block of 4096 bytes that compresses to 1001
            // takes 1008 bytes on disk.
            onDisk = Padded(stored);
            payload = encrypted_.data();
        }
        record_.clear();
        // The header holds the stored length before padding, 1001 in that example, and the reader
        // works out the padded size itself. The expander needs the exact length.
        archive::AppendBlockHeader(record_, flag, crc, static_cast<std::int16_t>(stored),
                                   static_cast<std::int16_t>(length));
        record_.insert(record_.end(), payload, payload + onDisk);
        out.Record(record_.data(), record_.size());
        // Counts data bytes before compression and padding, the same unit as the header's total.
        total_ += static_cast<std::int64_t>(length);
        if (OnEmitted) OnEmitted(total_);
    }

    // Told the data bytes emitted so far after every block (progress).
    std::function<void(std::int64_t done)> OnEmitted;

    // Data bytes of every block emitted.
    std::int64_t Total() const { return total_; }

  private:
    // A reference, so the options must outlive the encoder; Write passes the writer's own.
    const TWriterOptions& options_;
    std::unique_ptr<TBlowFish> cipher_;
    std::vector<std::uint8_t> encrypted_;
    std::vector<std::uint8_t> compressed_;
    std::vector<std::uint8_t> record_;
    std::int64_t total_ = 0;
};

std::vector<std::string> TArchiveWriter::Write() {
    std::int64_t expected = 0;
    for (const Entry& entry : entries_)
        expected += entry.size;
    // Checked before the first record goes out, so a set that is too large creates no volume.
    CheckCountable(expected);

    Output out(directory_, baseName_, options_.VolumeSize);
    BlockEncoder blocks(options_);
    if (OnProgress)
        blocks.OnEmitted = [this, expected](std::int64_t done) { OnProgress(done, expected); };
    std::vector<std::uint8_t> record;
    // This total is provisional: it comes from the sizes noted when the files were queued.
    archive::AppendHeader(record, static_cast<std::int32_t>(expected));
    out.Record(record.data(), record.size());
    // One buffer serves all entries, and its size is also the block size that WriteEntry uses to
    // cut up data.
    std::vector<std::uint8_t> chunk(EffectiveBlockSize(options_));
    for (const Entry& entry : entries_)
        WriteEntry(entry, out, blocks, chunk);
    out.Tag(archive::TagEndOfSet);
    out.Finish();

    // The totals also differ when WriteEntry leaves out a file that has data, since its size was
    // counted in advance.
    if (blocks.Total() != expected) {
        // A file changed its size while it was read: correct the total.
        CheckCountable(blocks.Total());
        // The header was the first record written, so it lies at the start of the first volume.
        // Finish has already closed the volumes, so this one can be reopened and patched in place.
        platform::TByteFile first(out.Volumes().front());
        first.ResetReadWrite();
        first.Seek(static_cast<std::int64_t>(archive::TagSize + archive::HeaderTotalOffset));
        std::uint8_t bytes[4];
        WriteLE32(bytes, static_cast<std::uint32_t>(blocks.Total()));
        first.BlockWrite(bytes, sizeof bytes);
        first.Close();
    }
    return out.Volumes();
}

void TArchiveWriter::WriteEntry(const Entry& entry, Output& out, BlockEncoder& blocks,
                                std::vector<std::uint8_t>& chunk) {
    if (!entry.hostFile.empty()) {
        const auto identity = platform::FileIdentity(entry.hostFile);
        // A queued file may have been replaced by a volume of this very set; packing it would make
        // the archive read its own output. The test is made for each entry because the list of
        // volumes grows during the run.
        if (identity && out.IsVolume(*identity)) {
            if (OnOwnVolume) OnOwnVolume(entry.hostFile);
            return;
        }
    }
    // A file on disk is opened before its record is written: one that
    // cannot be opened any more leaves no trace in the set.
    platform::TByteFile file(entry.hostFile);
    if (!entry.hostFile.empty()) {
        try {
            file.Reset(platform::OpenKind::RegularFile);
        } catch (const platform::EInOutError& error) {
            // Without a handler the error ends the whole Write; with one, the file is reported and
            // the next entry follows.
            if (!OnLeftOut) throw;
            OnLeftOut(entry.hostFile, error);
            return;
        }
    }
    std::vector<std::uint8_t> record;
    archive::AppendFileRecord(record, entry.longRecord, entry.storedPath, entry.attributes,
                              entry.dosDateTime);
    out.Record(record.data(), record.size());

    if (entry.hostFile.empty()) {
        const std::size_t blockSize = chunk.size();
        // The last block takes what is left: 10000 bytes at a block size of 4096 give 4096, 4096
        // and 1808. Empty data gives no block, so the end-of-file tag directly follows the file
        // record.
        for (std::size_t at = 0; at < entry.data.size(); at += blockSize) {
            blocks.Emit(out, entry.data.data() + at, std::min(blockSize, entry.data.size() - at));
        }
    } else {
        for (;;) {
            // Reads until nothing more comes instead of trusting the queued size, so a file that
            // grew or shrank is stored as it is now.
            const std::size_t got = file.BlockRead(chunk.data(), chunk.size());
            if (got == 0) break;
            blocks.Emit(out, chunk.data(), got);
        }
        file.Close();
    }
    out.Tag(archive::TagEndOfFile);
}

// ---- TRecordBuilder -------------------------------------------------------

TRecordBuilder& TRecordBuilder::Tag(std::int16_t tag) {
    archive::AppendTag(bytes_, tag);
    return *this;
}

// Bytes are appended unchecked, so the caller answers for the order and validity of the records.
TRecordBuilder& TRecordBuilder::Raw(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

TRecordBuilder& TRecordBuilder::Header(std::int32_t total) {
    archive::AppendHeader(bytes_, total);
    return *this;
}

TRecordBuilder& TRecordBuilder::ShortFile(const std::string& path, int lengthByte) {
    // Passes zero for the attributes and the time, for which this method takes no arguments.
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
    // The data goes in uncompressed and unencrypted with flag 0, so both lengths are the same. It
    // becomes a single block, without the splitting that the writer does.
    return BlockRaw(0, BlockCrc(data.data(), static_cast<std::uint16_t>(data.size())), length,
                    length, data);
}

TRecordBuilder& TRecordBuilder::BlockRaw(std::uint8_t compressed, std::uint32_t crc,
                                         std::int16_t storedLength, std::int16_t dataLength,
                                         std::span<const std::uint8_t> payload) {
    // The fields are written as given and not compared with the payload, so a header can be made
    // to disagree with its data, for example in its check value.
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
    // An empty builder still creates the file, or replaces an existing one, with no bytes in it.
    if (!bytes_.empty()) file.BlockWrite(bytes_.data(), bytes_.size());
    file.Close();
}

} // namespace telbrix
