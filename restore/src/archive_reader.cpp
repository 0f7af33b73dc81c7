// List and test: the record reader's walk with a consumer that collects the
// file records and writes nothing.
#include "restore/archive_reader.h"

#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/helpers.h"
#include "platform/files.h"
#include "platform/system.h"
#include "record_reader.h"
#include "restore/archive_format.h"
#include "volume_file.h"

#include <memory>

namespace telbrix {

namespace {

// A volume read as plain bytes: list and test show no read-size notice.
class ByteVolume : public TRecordVolume {
  public:
    // Constructing file_ only gives it a name; the open happens in the body, so a ByteVolume that
    // finishes construction is ready to read.
    ByteVolume(const TArchiveSource& source, std::uint32_t number)
        : file_(SourceVolumeName(source, number)) {
        OpenSourceVolume(file_, source, number);
    }
    bool AtEnd() override { return file_.Eof(); }
    std::int64_t Position() override { return file_.ReadPosition(); }
    // A short read counts as failure: fewer than count bytes gives false, even if some were
    // delivered.
    bool Read(void* dest, std::size_t count) override { return file_.Read(dest, count) == count; }
    bool Skip(std::size_t count) override { return file_.Skip(static_cast<std::int64_t>(count)); }
    const std::uint8_t* ReadInPlace(std::size_t count) override { return file_.ReadInPlace(count); }
    void Close() override { file_.Close(); }

  private:
    TBufferedFile file_;
};

// Collects what the record reader finds; keeps every file.
class Scanner : public TRecordConsumer {
  public:
    Scanner(const TArchiveSource& source, bool verify,
            const std::function<void(const TArchiveEntry&)>& onEntry)
        : source_(source), verify_(verify), onEntry_(onEntry) {
        // Only a test needs the buffers and work area. For a listing they stay null, and Run hands
        // the reader those null pointers.
        if (verify_) {
            readBuffer_.reset(new std::uint8_t[BlockBufferSize]());
            workBuffer_.reset(new std::uint8_t[BlockBufferSize]());
            workArea_ = std::make_unique<ExpandWorkArea>();
            if (source.Encryption && !source.EncryptionKey.empty()) {
                // The cipher is given both buffer addresses, so the buffers must be allocated
                // first. They are also declared before cipher_, so they outlive it on destruction.
                cipher_ =
                    MakeBlockCipher(source.EncryptionKey, readBuffer_.get(), workBuffer_.get());
            }
        }
    }

    TArchiveScan Run() {
        TBlockBuffers buffers;
        buffers.ReadBuffer = readBuffer_.get();
        buffers.WorkBuffer = workBuffer_.get();
        buffers.Cipher = cipher_.get();
        buffers.WorkArea = workArea_.get();
        buffers.DecodeAhead = verify_ && platform::ProcessorsAvailable() > 1;
        // Encryption is passed separately from having a key, so a set marked encrypted is still
        // walked as such when no key was given.
        TRecordReader reader(*this, source_.Encryption,
                             source_.Encryption && !source_.EncryptionKey.empty(), buffers);
        const TWalkResult walk = reader.Walk();
        scan_.Result = walk.Result;
        scan_.Detail = walk.Detail;
        // The move empties scan_, so a Scanner is good for one Run.
        return std::move(scan_);
    }

    bool HasVolume(std::uint32_t number) const override { return !source_.Embedded || number == 1; }
    std::unique_ptr<TRecordVolume> OpenVolume(std::uint32_t number) override {
        // Set before the open, so that scan_ already names the volume if opening it raises;
        // Volumes goes up only after a successful open.
        scan_.Volume = SourceVolumeName(source_, number);
        auto volume = std::make_unique<ByteVolume>(source_, number);
        ++scan_.Volumes;
        return volume;
    }
    void Header(std::int32_t totalBytes) override { scan_.TotalBytes = totalBytes; }
    TFileAction File(const TFileRecord& record) override {
        TArchiveEntry entry;
        entry.Path = record.Path;
        entry.HasDetails = record.Long;
        entry.Attributes = record.Attributes;
        entry.DosDateTime = record.DosDateTime;
        scan_.Entries.push_back(std::move(entry));
        return TFileAction::Keep;
    }
    // Adds to the newest entry, so a File call must come first: back() on an empty vector is
    // undefined.
    void Block(const std::uint8_t*, std::uint16_t dataLength, bool) override {
        scan_.Entries.back().Size += dataLength;
        scan_.DataBytes += dataLength;
    }
    void EndOfFile(bool) override {
        scan_.Entries.back().Complete = true;
        // A file is reported only once its end is reached; one cut off earlier stays in Entries
        // but is never passed to onEntry_.
        if (onEntry_) onEntry_(scan_.Entries.back());
    }

  private:
    // Held by reference: the caller's source must outlive the Scanner.
    const TArchiveSource& source_;
    bool verify_;
    std::function<void(const TArchiveEntry&)> onEntry_;
    std::unique_ptr<std::uint8_t[]> readBuffer_;
    std::unique_ptr<std::uint8_t[]> workBuffer_;
    std::unique_ptr<ExpandWorkArea> workArea_;
    std::unique_ptr<TBlowFish> cipher_;
    TArchiveScan scan_;
};

} // namespace

// The high 16 bits hold the date, the low 16 the time: 0x58B1528F splits into 0x58B1 and 0x528F
// and gives "17.05.2024 10:20:30". The unsigned cast matters from 2044 on, when the top bit is set
// and a signed shift would spoil the year.
std::string DosDateTimeText(std::int32_t dosDateTime) {
    const auto value = static_cast<std::uint32_t>(dosDateTime);
    const unsigned date = value >> 16;
    const unsigned time = value & 0xFFFF;
    const unsigned day = date & 0x1F, month = (date >> 5) & 0x0F;
    const unsigned hour = time >> 11, minute = (time >> 5) & 0x3F, halfSeconds = time & 0x1F;
    // The mask already caps day at 31, so only 0 is tested; a value of 0 therefore yields
    // NoValidDateText. More than 29 half-seconds would print as 60 or above.
    if (day < 1 || month < 1 || month > 12 || hour > 23 || minute > 59 || halfSeconds > 29) {
        return NoValidDateText;
    }
    // DD.MM.YYYY hh:mm:ss, the digits written out by hand (the C library's
    // formatted printing is a large piece of every Windows program).
    std::string text = "00.00.0000 00:00:00";
    // Fills from the last digit backwards, which pads with zeros: put(3, 5, 2) writes '5' at index
    // 4, then '0' at index 3.
    const auto put = [&text](std::size_t at, unsigned value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + static_cast<std::size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, day, 2);
    put(3, month, 2);
    // Seven bits of year reach at most 1980 + 127 = 2107, so four digits suffice.
    put(6, 1980 + (date >> 9), 4);
    put(11, hour, 2);
    put(14, minute, 2);
    put(17, halfSeconds * 2, 2);
    return text;
}

// Each letter has a fixed column, so 0x21 gives "R--A"; bits other than these four leave no trace.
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

// onEntry runs during the walk, before the result is known, so files may have been reported even
// when the test ends in an error.
TArchiveScan TestArchive(const TArchiveSource& source,
                         const std::function<void(const TArchiveEntry&)>& onEntry) {
    return Scanner(source, true, onEntry).Run();
}

} // namespace telbrix
