// The one reader of the record stream. It walks a volume set record by
// record, checks every record against the sequence rules and the buffers'
// limits before it reads it, decodes data blocks, and hands what it finds to
// a consumer: the restore run (which writes files) and the scanner of
// list/test (which only collects) both walk the stream through it, so their
// result codes cannot drift apart.
//
// Sequence rules: a file record or the end-of-set record needs an archive
// header record before it; a data block or an end-of-file record needs a
// file being kept or skipped. A skipped file counts as current until the next
// file record (a stray block or end-of-file record after its end-of-file
// record is still taken as its own), a kept file only until its end-of-file
// record. After the end-of-set record the rest of the volume is still read.
// Internal to the restore library.
#pragma once

#include "restore/archive_format.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace telbrix {

class TBlowFish;
class ExpandWorkArea;
struct TFramedRecord;
class TRecordSource;

// One volume's bytes as the reader consumes them, in order.
class TRecordVolume {
  public:
    virtual ~TRecordVolume() = default;
    // No byte is left.
    virtual bool AtEnd() = 0;
    // Offset of the next byte (for the reason of a failure).
    virtual std::int64_t Position() = 0;
    // Reads count bytes (at most BlockBufferSize); false when fewer were left
    // (the bytes that were there are consumed).
    virtual bool Read(void* dest, std::size_t count) = 0;
    // Passes over count bytes; false when fewer are left.
    virtual bool Skip(std::size_t count) = 0;
    // Reads count bytes (at most BlockBufferSize) where they lie, without a
    // copy: their place, valid until the next call on the volume. Null (and
    // nothing read) when they cannot be had so; the reader then uses Read.
    virtual const std::uint8_t* ReadInPlace(std::size_t /*count*/) { return nullptr; }
    // Closes the volume after its last record was handled. Not called when
    // the walk ends at once (a cut file record or payload) or by an
    // exception; the object is destroyed then anyway.
    virtual void Close() {}
};

// A file record as read.
struct TFileRecord {
    std::string Path;             // stored path, at most 80 characters
    bool Long = false;            // a long record: the two fields below are set
    std::uint8_t Attributes = 0;  // low byte of the Windows attribute bits
    std::int32_t DosDateTime = 0; // local DOS date-time (date in the high word)
};

// What the consumer does with a file record.
enum class TFileAction {
    Keep, // its blocks are handed over with their data; current until its end-of-file record
    Skip, // its blocks are read and checked but not handed over as kept
    Stop, // leave the volume now (the consumer was cancelled)
};

// The consumer of a walk. Every hook may raise; the exception leaves Walk.
class TRecordConsumer {
  public:
    virtual ~TRecordConsumer() = default;
    // Opens volume number (1, 2, ...). Null: the walk ends without it (the
    // consumer was cancelled while waiting for it).
    virtual std::unique_ptr<TRecordVolume> OpenVolume(std::uint32_t number) = 0;
    // Whether the set may go on with volume number (2, 3, ...) after the one
    // before it ended without the end-of-set record. False ends the walk
    // with result 5: the set ends early (an archive that holds the whole set
    // in one file has no volume after it).
    virtual bool HasVolume(std::uint32_t /*number*/) const { return true; }
    // Called after a volume was closed.
    virtual void VolumeDone(std::uint32_t /*number*/) {}
    // Tested before each volume: true ends the walk.
    virtual bool Cancelled() const { return false; }
    // The archive header record with the set's total of data bytes.
    virtual void Header(std::int32_t /*totalBytes*/) {}
    // A well-formed file record.
    virtual TFileAction File(const TFileRecord& record) = 0;
    // A data block of the current file that passed its check value: data
    // holds its dataLength bytes (null when the walk does not decode blocks).
    // kept says whether the file's action was Keep.
    virtual void Block(const std::uint8_t* /*data*/, std::uint16_t /*dataLength*/, bool /*kept*/) {}
    // The end-of-file record of the current file.
    virtual void EndOfFile(bool /*kept*/) {}
    // The end-of-set record.
    virtual void EndOfSet() {}
};

// Where decoded blocks go. Without buffers the walk does not decode: it
// passes over payloads (they must still be whole) and checks nothing.
struct TBlockBuffers {
    std::uint8_t* ReadBuffer = nullptr; // BlockBufferSize
    std::uint8_t* WorkBuffer = nullptr; // BlockBufferSize
    // Deciphers payloads when set; made by MakeBlockCipher (its key's
    // tables set up).
    TBlowFish* Cipher = nullptr;
    // The block decoder's work area, for blocks decoded on the calling
    // thread; required with ReadBuffer.
    ExpandWorkArea* WorkArea = nullptr;
    // Reads and decodes the records of the current volume ahead on a second
    // thread, in buffers of the reader's own (with ciphers of its own for
    // Cipher's key), while the consumer handles them in order on the calling
    // thread: the consumer sees the same calls in the same order, the walk
    // the same result. The second thread never reads past the volume's end
    // and only reads the volume. Unused without ReadBuffer.
    bool DecodeAhead = false;
};

// How a walk ended.
struct TWalkResult {
    // rrDone read to the end of the volume with the end-of-set record (or
    // stopped: the consumer was cancelled), rrInvalidSequence an invalid
    // record sequence or a length outside the buffers, rrShortRead,
    // rrCheckMismatch (restore/results.h).
    std::int32_t Result = 0;
    // The walk ended at once inside a record (a cut file record or payload):
    // the volume was not closed and VolumeDone not called.
    bool Immediate = false;
    // English reason when Result is not 0, with the record's offset.
    std::string Detail;
    // Number of the volume in which the walk ended (0: none was opened).
    std::uint32_t Volume = 0;
};

class TRecordReader {
  public:
    // encryption: payloads are padded to 8 bytes on disk (also without a
    // key). decrypting: a key was given, so a payload must fit the cipher's
    // 4096-byte buffer (also when the walk does not decode). buffers: see
    // TBlockBuffers.
    TRecordReader(TRecordConsumer& consumer, bool encryption, bool decrypting,
                  TBlockBuffers buffers = {});
    ~TRecordReader();
    TRecordReader(const TRecordReader&) = delete;
    TRecordReader& operator=(const TRecordReader&) = delete;

    // Walks the set from volume 1 while the consumer is not cancelled, no
    // end-of-set record was read and the result is 0. Never reads or writes
    // outside the buffers, whatever the volumes hold.
    TWalkResult Walk();

  private:
    // A record as read from a volume, before its place in the sequence is
    // judged (record_source.h).
    using Framed = TFramedRecord;
    enum class Flow { Next, LeaveVolume, Immediate };

    Flow Record(Framed& record);
    Flow Header(const Framed& record);
    Flow File(const Framed& record);
    Flow Block(Framed& record);
    Flow EndOfFile();
    Flow EndOfSet();
    Flow Filler(const Framed& record);
    Flow Fail(std::int32_t result, const std::string& detail);
    Flow FailAtOnce(std::int32_t result, const std::string& detail);

    TRecordConsumer& consumer_;
    bool encryption_;
    bool decrypting_;
    TBlockBuffers buffers_;
    std::unique_ptr<TRecordVolume> volume_;
    // Where the records of the current volume come from: read as they are
    // needed, or read and decoded ahead on a second thread.
    std::unique_ptr<TRecordSource> source_;
    TWalkResult result_;
    std::int64_t recordOffset_ = 0;
    bool headerSeen_ = false;
    bool endOfSet_ = false;
    bool fileKept_ = false;    // a kept file is current
    bool fileSkipped_ = false; // a skipped file is current (until the next file record)
    std::string currentPath_;
};

// A cipher for TBlockBuffers: Blowfish in ECB mode with key, its tables set
// up, reading from readBuffer into workBuffer.
std::unique_ptr<TBlowFish> MakeBlockCipher(const std::string& key, std::uint8_t* readBuffer,
                                           std::uint8_t* workBuffer);

} // namespace telbrix
