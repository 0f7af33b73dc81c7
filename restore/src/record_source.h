// Where the record reader's records come from: a record read whole from a
// volume before its place in the sequence is judged (framing), and the two
// sources of such records: read as they are needed on the calling thread, or
// read and decoded ahead on a second thread (decode_ahead.cpp). Internal to
// the restore library.
#pragma once

#include "block.h"
#include "record_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>

namespace telbrix {

constexpr std::size_t MaxRecordBodySize =
    std::max({archive::HeaderSize, archive::LongFileSize, archive::ShortFileSize,
              archive::FillerSize, archive::BlockHeaderSize});

// Reading a record depends on nothing but the volume's bytes and the reader's
// fixed settings, so it may run ahead of the handling, which alone judges the
// sequence and calls the consumer. A record is read whole as far as the
// volume lets it; the handler then meets each read's outcome at the point of
// its checks where it would have made that read, so results, details and
// exceptions come out as from a reader that reads while it checks.
struct TFramedRecord {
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
    std::uint8_t Body[MaxRecordBodySize] = {};
    archive::BlockHeader Header;
    std::int32_t Payload = -1;    // checked payload size of a block
    bool ToDecode = false;        // a block's payload is read and not yet decoded
    bool Checked = false;         // decoded, and the check value matched
    std::uint8_t* Data = nullptr; // BlockBufferSize: a block's payload, then its data
    // A stored block whose payload was left where the volume holds it (see
    // TFrameSettings::inPlace): its data, valid until the next record is read.
    const std::uint8_t* InPlace = nullptr;

    // Where a decoded block's data lie.
    const std::uint8_t* BlockData() const { return InPlace != nullptr ? InPlace : Data; }

    // Whether the read of step completed; rethrows what that read raised.
    bool Reached(int step) const {
        if (Done >= step) return true;
        if (Done == step - 1 && Error) std::rethrow_exception(Error);
        return false;
    }
};

struct TFrameSettings {
    bool encryption = false;
    bool decrypting = false;
    bool decodes = false; // payloads are read into Data (else passed over)
    // A stored block that is not deciphered and whose data fit its payload
    // may be left where the volume holds it (TRecordVolume::ReadInPlace):
    // only for a reader that handles each record before it reads the next.
    bool inPlace = false;
};

// Reads the next record of volume into record. Returns whether a record can
// follow it: false at the volume's end, after a read that did not complete,
// an unknown tag or block lengths outside the limits (each of which makes
// the handler leave the volume).
bool FrameRecord(TRecordVolume& volume, TFramedRecord& record, const TFrameSettings& settings);

// Decrypts, expands and checks a block read by FrameRecord, with the cipher,
// work buffer and work area of the calling thread. Touches nothing else.
void DecodeFramed(TFramedRecord& record, TBlowFish* cipher, std::uint8_t* workBuffer,
                  ExpandWorkArea& workArea);

class TRecordSource {
  public:
    virtual ~TRecordSource() = default;
    // The next record of the volume (End at its end). Valid until Release.
    virtual TFramedRecord& Next() = 0;
    // Decodes the record Next returned, if it is a block not yet decoded.
    virtual void Decode(TFramedRecord& record) = 0;
    // The handler is done with the record Next returned.
    virtual void Release() {}
};

// Reads each record when it is needed and decodes it on the calling thread,
// in the caller's buffers.
class TInlineSource : public TRecordSource {
  public:
    TInlineSource(TRecordVolume& volume, const TFrameSettings& settings,
                  const TBlockBuffers& buffers);
    TFramedRecord& Next() override;
    void Decode(TFramedRecord& record) override;

  private:
    TRecordVolume& volume_;
    TFrameSettings settings_;
    TBlockBuffers buffers_;
    TFramedRecord record_;
};

// Reads the rest of volume ahead on a second thread, in buffers of its own
// (with ciphers of their own for cipher's key, when given). Null when no
// second thread can be had: the caller then goes on reading itself.
std::unique_ptr<TRecordSource>
StartDecodeAhead(TRecordVolume& volume, const TFrameSettings& settings, const TBlowFish* cipher);

} // namespace telbrix
