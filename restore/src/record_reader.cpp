// The record reader: the volume loop, the record loop and one handler per
// tag. Each handler checks what it is about to read before it reads, and
// each way out sets the result at one visible place (Fail, FailAtOnce).
#include "record_reader.h"

#include "block.h"
#include "codecs/blowunit.h"
#include "codecs/lzss32.h"
#include "common/le.h"
#include "platform/thread.h"
#include "restore/results.h"

#include <algorithm>
#include <exception>

namespace telbrix {

namespace {

constexpr std::size_t MaxBodySize =
    std::max({archive::HeaderSize, archive::LongFileSize, archive::ShortFileSize,
              archive::FillerSize, archive::BlockHeaderSize});

} // namespace

// Reading a record depends on nothing but the volume's bytes and the reader's
// fixed settings, so it may run ahead of the handling, which alone judges the
// sequence and calls the consumer. A record is read whole as far as the
// volume lets it; the handler then meets each read's outcome at the point of
// its checks where it would have made that read, so results, details and
// exceptions come out as from a reader that reads while it checks.
struct TRecordReader::Framed {
    // Reads that completed, in order.
    enum Step : int {
        Nothing = 0,
        Positioned = 1, // not at the volume's end; Offset is set
        TagRead = 2,
        BodyRead = 3, // the record's fixed part, a block's header included
        PayloadRead = 4,
    };
    bool End = false; // no byte was left: no record
    int Done = Nothing;
    // What the first read that did not complete raised, if anything.
    std::exception_ptr Error;
    std::int64_t Offset = 0;
    std::int16_t Tag = 0;
    std::uint8_t Body[MaxBodySize] = {};
    archive::BlockHeader Header;
    std::int32_t Payload = -1; // checked payload size of a block
    bool ToDecode = false;     // a block's payload is read and not yet decoded
    bool Checked = false;      // decoded, and the check value matched
    std::uint8_t* Data = nullptr; // BlockBufferSize: a block's payload, then its data

    // Whether the read of step completed; rethrows what that read raised.
    bool Reached(int step) const {
        if (Done >= step) return true;
        if (Done == step - 1 && Error) std::rethrow_exception(Error);
        return false;
    }
};

namespace {

struct FrameSettings {
    bool encryption = false;
    bool decrypting = false;
    bool decodes = false; // payloads are read into Data (else passed over)
};

// Reads the next record of volume into record. Returns whether a record can
// follow it: false at the volume's end, after a read that did not complete,
// an unknown tag or block lengths outside the limits (each of which makes
// the handler leave the volume).
bool FrameRecord(TRecordVolume& volume, TRecordReader::Framed& record,
                 const FrameSettings& settings) {
    using F = TRecordReader::Framed;
    record.End = false;
    record.Done = F::Nothing;
    record.Error = nullptr;
    record.Payload = -1;
    record.ToDecode = false;
    record.Checked = false;
    try {
        if (volume.AtEnd()) {
            record.End = true;
            return false;
        }
        record.Offset = volume.Position();
        record.Done = F::Positioned;
        std::uint8_t tagBytes[archive::TagSize];
        if (!volume.Read(tagBytes, sizeof tagBytes)) return false;
        record.Tag = static_cast<std::int16_t>(ReadLE16(tagBytes));
        record.Done = F::TagRead;
        std::size_t bodySize = 0;
        switch (record.Tag) {
        case archive::TagHeader:
            bodySize = archive::HeaderSize;
            break;
        case archive::TagShortFile:
            bodySize = archive::ShortFileSize;
            break;
        case archive::TagLongFile:
            bodySize = archive::LongFileSize;
            break;
        case archive::TagBlock:
            bodySize = archive::BlockHeaderSize;
            break;
        case archive::TagFiller:
            bodySize = archive::FillerSize;
            break;
        case archive::TagEndOfFile:
        case archive::TagEndOfSet:
            return true;
        default:
            return false;
        }
        if (!volume.Read(record.Body, bodySize)) return false;
        record.Done = F::BodyRead;
        if (record.Tag != archive::TagBlock) return true;
        record.Header = archive::ParseBlockHeader(record.Body);
        record.Payload =
            archive::CheckedPayloadSize(record.Header, settings.encryption, settings.decrypting);
        if (record.Payload < 0) return false; // nothing of the payload is read
        const auto size = static_cast<std::size_t>(record.Payload);
        if (!settings.decodes) {
            if (!volume.Skip(size)) return false;
        } else if (size > 0 && !volume.Read(record.Data, size)) {
            return false;
        }
        record.Done = F::PayloadRead;
        record.ToDecode = settings.decodes;
        return true;
    } catch (...) {
        record.Error = std::current_exception();
        return false;
    }
}

// Decrypts, expands and checks a block read by FrameRecord, with the cipher,
// work buffer and work area of the calling thread. Touches nothing else.
void DecodeFramed(TRecordReader::Framed& record, TBlowFish* cipher, std::uint8_t* workBuffer,
                  ExpandWorkArea& workArea) {
    if (cipher != nullptr) {
        cipher->InputBuffer = record.Data;
        cipher->OutputBuffer = workBuffer;
    }
    record.Checked = archive::DecodeBlock(record.Header, record.Payload, cipher, record.Data,
                                          workBuffer, workArea);
    record.ToDecode = false;
}

} // namespace

class TRecordReader::Source {
  public:
    virtual ~Source() = default;
    // The next record of the volume (End at its end). Valid until Release.
    virtual Framed& Next() = 0;
    // Decodes the record Next returned, if it is a block not yet decoded.
    virtual void Decode(Framed& record) = 0;
    // The handler is done with the record Next returned.
    virtual void Release() {}
};

// Reads each record when it is needed and decodes it on the calling thread,
// in the caller's buffers.
class TRecordReader::InlineSource : public TRecordReader::Source {
  public:
    InlineSource(TRecordVolume& volume, const FrameSettings& settings,
                 const TBlockBuffers& buffers)
        : volume_(volume), settings_(settings), buffers_(buffers) {
        record_.Data = buffers.ReadBuffer;
    }
    Framed& Next() override {
        FrameRecord(volume_, record_, settings_);
        return record_;
    }
    void Decode(Framed& record) override {
        if (record.ToDecode)
            DecodeFramed(record, buffers_.Cipher, buffers_.WorkBuffer, *buffers_.WorkArea);
    }

  private:
    TRecordVolume& volume_;
    FrameSettings settings_;
    TBlockBuffers buffers_;
    Framed record_;
};

// Reads the volume's records ahead on a second thread into a ring of slots
// and decodes blocks on both threads. The second thread reads records while
// the ring has room and otherwise decodes the newest record still to be
// decoded; the calling thread decodes the record it needs next when that is
// not done yet, and reads it itself when the ring is empty and the other
// thread is not reading. So the two rarely wait for each other, and the
// calling thread never waits long for a second thread that gets no
// processor: it then does the work alone, as without one.
class TRecordReader::AheadSource : public TRecordReader::Source {
  public:
    AheadSource(TRecordVolume& volume, const FrameSettings& settings, const TBlowFish* cipher)
        : volume_(volume), settings_(settings),
          data_(new std::uint8_t[SlotCount * BlockBufferSize]()),
          mainWork_(new std::uint8_t[BlockBufferSize]()),
          helperWork_(new std::uint8_t[BlockBufferSize]()) {
        for (std::size_t i = 0; i < SlotCount; ++i) {
            slots_[i].record.Data = data_.get() + i * BlockBufferSize;
        }
        if (cipher != nullptr) {
            // Each thread deciphers with tables of its own.
            mainCipher_ = MakeBlockCipher(cipher->KeyText(), nullptr, nullptr);
            helperCipher_ = MakeBlockCipher(cipher->KeyText(), nullptr, nullptr);
        }
        started_ = helper_.Start([this] { HelperLoop(); });
    }
    ~AheadSource() override {
        {
            std::lock_guard<platform::TMutex> lock(mutex_);
            stop_ = true;
        }
        helperWake_.notify_one();
        helper_.Join();
    }
    AheadSource(const AheadSource&) = delete;
    AheadSource& operator=(const AheadSource&) = delete;

    // Whether the second thread runs; without it the source is not used.
    bool Started() const { return started_; }

    Framed& Next() override {
        std::unique_lock<platform::TMutex> lock(mutex_);
        for (;;) {
            if (tail_ != head_) return slots_[head_ % SlotCount].record;
            if (framingDone_) {
                // Cannot happen: the handler leaves the volume at the record
                // that ended the reading. Answer the volume's end all the same.
                end_.End = true;
                return end_;
            }
            if (!framing_) {
                FrameNext(lock);
                continue;
            }
            WaitAsMain(lock);
        }
    }

    void Decode(Framed& record) override {
        Slot& slot = slots_[head_ % SlotCount];
        if (&record != &slot.record) return;
        std::unique_lock<platform::TMutex> lock(mutex_);
        for (;;) {
            if (slot.state == State::Ready) return;
            if (slot.state == State::Waiting) {
                slot.state = State::Decoding;
                lock.unlock();
                DecodeFramed(slot.record, mainCipher_.get(), mainWork_.get(), mainWorkArea_);
                lock.lock();
                slot.state = State::Ready;
                return;
            }
            // The other thread decodes it.
            WaitAsMain(lock);
        }
    }

    void Release() override {
        bool wake = false;
        {
            std::lock_guard<platform::TMutex> lock(mutex_);
            if (tail_ == head_) return;
            slots_[head_ % SlotCount].state = State::Free;
            ++head_;
            // The second thread sleeps while the ring is full; it is woken
            // once half of it is free, not for every slot.
            wake = helperWaiting_ && SlotCount - (tail_ - head_) >= SlotCount / 2;
        }
        if (wake) helperWake_.notify_one();
    }

  private:
    // Enough slots that neither thread waits for the other in the steady
    // state; small beside the rest of the run's memory.
    static constexpr std::size_t SlotCount = 16;
    enum class State { Free, Waiting, Decoding, Ready };
    struct Slot {
        State state = State::Free;
        Framed record;
    };

    // Reads the record at the tail into its slot, with the mutex released
    // meanwhile (the reading is the holder's of framing_).
    void FrameNext(std::unique_lock<platform::TMutex>& lock) {
        framing_ = true;
        Slot& slot = slots_[tail_ % SlotCount];
        lock.unlock();
        const bool more = FrameRecord(volume_, slot.record, settings_);
        lock.lock();
        framing_ = false;
        slot.state = slot.record.ToDecode ? State::Waiting : State::Ready;
        ++tail_;
        if (!more) framingDone_ = true;
    }

    void WaitAsMain(std::unique_lock<platform::TMutex>& lock) {
        mainWaiting_ = true;
        mainWake_.wait(lock);
        mainWaiting_ = false;
    }

    void WakeMain() {
        if (mainWaiting_) mainWake_.notify_one();
    }

    // The newest slot read and waiting to be decoded (the calling thread
    // works from the oldest), marked as taken; null when there is none.
    Slot* ClaimNewest() {
        for (std::uint64_t n = tail_; n != head_; --n) {
            Slot& slot = slots_[(n - 1) % SlotCount];
            if (slot.state == State::Waiting) {
                slot.state = State::Decoding;
                return &slot;
            }
        }
        return nullptr;
    }

    void HelperLoop() {
        // The block decoder's intermediate buffer of this thread.
        ExpandWorkArea workArea;
        std::unique_lock<platform::TMutex> lock(mutex_);
        while (!stop_) {
            if (!framing_ && !framingDone_ && tail_ - head_ < SlotCount) {
                FrameNext(lock);
                WakeMain();
                continue;
            }
            if (Slot* job = ClaimNewest()) {
                lock.unlock();
                DecodeFramed(job->record, helperCipher_.get(), helperWork_.get(), workArea);
                lock.lock();
                job->state = State::Ready;
                WakeMain();
                continue;
            }
            if (framingDone_) break;
            helperWaiting_ = true;
            helperWake_.wait(lock);
            helperWaiting_ = false;
        }
    }

    TRecordVolume& volume_;
    FrameSettings settings_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::unique_ptr<std::uint8_t[]> mainWork_;
    std::unique_ptr<std::uint8_t[]> helperWork_;
    std::unique_ptr<TBlowFish> mainCipher_;
    std::unique_ptr<TBlowFish> helperCipher_;
    // The decoder's intermediate buffer of the calling thread.
    ExpandWorkArea mainWorkArea_;
    Slot slots_[SlotCount];
    Framed end_;

    platform::TMutex mutex_;
    platform::TConditionVariable mainWake_;   // a slot was read or decoded
    platform::TConditionVariable helperWake_; // slots were freed, or stop
    std::uint64_t head_ = 0;             // next record for the handler
    std::uint64_t tail_ = 0;             // next record to read
    bool framing_ = false;               // a thread reads the record at the tail
    bool framingDone_ = false;           // the record that ends the volume is read
    bool mainWaiting_ = false;
    bool helperWaiting_ = false;
    bool stop_ = false;
    bool started_ = false;
    platform::TThread helper_; // started once everything above exists
};

TRecordReader::TRecordReader(TRecordConsumer& consumer, bool encryption, bool decrypting,
                             TBlockBuffers buffers)
    : consumer_(consumer), encryption_(encryption), decrypting_(decrypting), buffers_(buffers) {}

TRecordReader::~TRecordReader() {
    // The second thread reads the volume: it ends before the volume goes.
    source_.reset();
}

TWalkResult TRecordReader::Walk() {
    FrameSettings settings;
    settings.encryption = encryption_;
    settings.decrypting = decrypting_;
    settings.decodes = buffers_.ReadBuffer != nullptr;
    for (std::uint32_t number = 1;
         !consumer_.Cancelled() && !endOfSet_ && result_.Result == 0; ++number) {
        if (number > 1 && !consumer_.HasVolume(number)) {
            result_.Result = rrShortRead;
            result_.Detail = "the archive ends before its end-of-set record";
            break;
        }
        volume_ = consumer_.OpenVolume(number);
        if (!volume_) break;
        result_.Volume = number;
        // Each volume starts with the records read here; the second thread
        // starts at the first block that takes work to decode (a stored
        // block without a key is only checked, which costs less than
        // handing it between threads).
        source_ = std::make_unique<InlineSource>(*volume_, settings, buffers_);
        bool ahead = !(buffers_.DecodeAhead && settings.decodes);
        for (;;) {
            Framed& record = source_->Next();
            if (record.End) break;
            record.Reached(Framed::Positioned);
            recordOffset_ = record.Offset;
            // A fragment shorter than a tag ends the volume.
            const Flow flow = record.Reached(Framed::TagRead)
                                  ? Record(record)
                                  : Fail(rrShortRead, "the volume ends inside a record tag");
            const bool costly = record.Tag == archive::TagBlock &&
                                record.Done >= Framed::PayloadRead &&
                                (record.Header.compressed != 0 || buffers_.Cipher != nullptr);
            source_->Release();
            if (flow == Flow::Next && costly && !ahead) {
                // The rest of the volume is read from where this record ended.
                ahead = true;
                auto aheadSource = std::make_unique<AheadSource>(*volume_, settings, buffers_.Cipher);
                // Without a second thread to be had, reading goes on here.
                if (aheadSource->Started()) source_ = std::move(aheadSource);
            }
            if (flow == Flow::Immediate) {
                source_.reset();
                result_.Immediate = true;
                return std::move(result_);
            }
            if (flow == Flow::LeaveVolume) break;
        }
        source_.reset();
        volume_->Close();
        volume_.reset();
        consumer_.VolumeDone(number);
    }
    return std::move(result_);
}

TRecordReader::Flow TRecordReader::Record(Framed& record) {
    switch (record.Tag) {
    case archive::TagHeader:
        return Header(record);
    case archive::TagShortFile:
    case archive::TagLongFile:
        return File(record);
    case archive::TagBlock:
        return Block(record);
    case archive::TagEndOfFile:
        return EndOfFile();
    case archive::TagEndOfSet:
        return EndOfSet();
    case archive::TagFiller:
        return Filler(record);
    default:
        return Fail(rrInvalidSequence, "invalid record tag " + std::to_string(record.Tag));
    }
}

TRecordReader::Flow TRecordReader::Header(const Framed& record) {
    if (!record.Reached(Framed::BodyRead)) return Fail(rrShortRead, "archive header cut short");
    headerSeen_ = true;
    consumer_.Header(
        static_cast<std::int32_t>(ReadLE32(record.Body + archive::HeaderTotalOffset)));
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::File(const Framed& record) {
    if (!headerSeen_) return Fail(rrInvalidSequence, "file record before the archive header");
    const bool isLong = record.Tag == archive::TagLongFile;
    if (!record.Reached(Framed::BodyRead)) return FailAtOnce(5, "file record cut short");
    const std::uint8_t* body = record.Body;
    const std::size_t length = body[archive::PathLengthOffset];
    if (length > archive::MaxPathLength) {
        return Fail(rrInvalidSequence, "file record with a path length of " + std::to_string(length));
    }
    TFileRecord file;
    file.Path.assign(reinterpret_cast<const char*>(body + archive::PathOffset), length);
    file.Long = isLong;
    if (isLong) {
        file.Attributes = body[archive::AttributeOffset];
        file.DosDateTime = static_cast<std::int32_t>(ReadLE32(body + archive::DosTimeOffset));
    }
    // The previous file, ended or not, is no longer current.
    fileKept_ = false;
    fileSkipped_ = false;
    currentPath_ = file.Path;
    switch (consumer_.File(file)) {
    case TFileAction::Keep:
        fileKept_ = true;
        return Flow::Next;
    case TFileAction::Skip:
        fileSkipped_ = true;
        return Flow::Next;
    case TFileAction::Stop:
        break;
    }
    return Flow::LeaveVolume;
}

TRecordReader::Flow TRecordReader::Block(Framed& record) {
    if (!fileKept_ && !fileSkipped_) return Fail(rrInvalidSequence, "data block outside a file");
    if (!record.Reached(Framed::BodyRead)) return Fail(rrShortRead, "block header cut short");
    const archive::BlockHeader& header = record.Header;
    if (record.Payload < 0) {
        // A length the buffers cannot hold: nothing of the block is read.
        return Fail(rrInvalidSequence, "block lengths outside the reader's limits (stored " +
                           std::to_string(header.storedLength) + ", data " +
                           std::to_string(header.dataLength) + ")");
    }
    const auto dataLength = static_cast<std::uint16_t>(header.dataLength);
    if (!record.Reached(Framed::PayloadRead)) return FailAtOnce(5, "block payload cut short");
    if (buffers_.ReadBuffer == nullptr) {
        consumer_.Block(nullptr, dataLength, fileKept_);
        return Flow::Next;
    }
    source_->Decode(record);
    if (!record.Checked) {
        return Fail(rrCheckMismatch, "check value mismatch in a block of " + currentPath_);
    }
    consumer_.Block(record.Data, dataLength, fileKept_);
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::EndOfFile() {
    if (!fileKept_ && !fileSkipped_) return Fail(rrInvalidSequence, "end-of-file record outside a file");
    const bool kept = fileKept_;
    // A skipped file stays current until the next file record.
    fileKept_ = false;
    consumer_.EndOfFile(kept);
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::EndOfSet() {
    if (!headerSeen_) return Fail(rrInvalidSequence, "end-of-set record before the archive header");
    endOfSet_ = true;
    consumer_.EndOfSet();
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::Filler(const Framed& record) {
    if (!record.Reached(Framed::BodyRead)) return Fail(rrShortRead, "filler record cut short");
    return Flow::Next;
}

TRecordReader::Flow TRecordReader::Fail(std::int32_t result, const std::string& detail) {
    result_.Result = result;
    result_.Detail = detail + " (record at offset " + std::to_string(recordOffset_) + ")";
    return Flow::LeaveVolume;
}

TRecordReader::Flow TRecordReader::FailAtOnce(std::int32_t result, const std::string& detail) {
    Fail(result, detail);
    return Flow::Immediate;
}

std::unique_ptr<TBlowFish> MakeBlockCipher(const std::string& key, std::uint8_t* readBuffer,
                                           std::uint8_t* workBuffer) {
    auto cipher = std::make_unique<TBlowFish>(nullptr);
    cipher->InputType = SourceByteArray;
    cipher->InputBuffer = readBuffer;
    cipher->OutputBuffer = workBuffer;
    cipher->SetKey(key);
    cipher->CipherMode = ECBMode;
    return cipher;
}

} // namespace telbrix
