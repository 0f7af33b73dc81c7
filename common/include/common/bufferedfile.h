// TBufferedFile: reads archive volumes in exact byte counts and writes
// restored files through a write buffer (64,000 bytes unless the object is
// made with another size). A volume is a file of its own or a part of a file
// that is open already (the archive inside a self-extractor).
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace telbrix {

// Bytes that start at a page boundary: the operating system copies between
// its cache and a buffer aligned like its pages with less work.
class TPageBuffer {
  public:
    static constexpr std::size_t PageSize = 4096;
    TPageBuffer() = default;
    // size bytes (zero-filled) on a page boundary; an earlier area is released.
    void Allocate(std::size_t size);
    std::uint8_t* get() const { return start_; }
    explicit operator bool() const { return start_ != nullptr; }

  private:
    std::unique_ptr<std::uint8_t[]> block_;
    std::uint8_t* start_ = nullptr;
};

class TBufferedFile {
  public:
    enum TState : std::uint8_t { Closed = 0, Reading = 1, Writing = 2 };
    static constexpr std::uint16_t BufferSize = 64000;
    // A write buffer for long streams of blocks (the restore's files): the
    // operating system copies large writes into its cache for less work per
    // byte (measured: 256 KiB writes take about half the time of 56 KiB ones).
    static constexpr std::size_t StreamBufferSize = std::size_t{1} << 18;
    // ReadBlock asks the user to confirm reads larger than this.
    static constexpr std::uint16_t ReadNoticeLimit = 9000;
    // Reads are served from a read-ahead buffer of this size, filled with
    // large operating-system reads; Position, Size and Eof report the file as
    // if every ReadBlock had been one read of its own.
    static constexpr std::size_t ReadAheadSize = 1 << 17;

    // writeBuffer: the write buffer's size; BufferSize is the one the rules
    // below name, StreamBufferSize is for long streams (at least BufferSize).
    explicit TBufferedFile(const std::string& fileName, std::size_t writeBuffer = BufferSize);
    // Releases the buffer; neither flushes nor closes (bytes still buffered
    // are lost), but the operating-system handle is released.
    virtual ~TBufferedFile();
    TBufferedFile(const TBufferedFile&) = delete;
    TBufferedFile& operator=(const TBufferedFile&) = delete;

    // Binds the object to another path; only while Closed (an open object
    // raises platform::Exception and keeps its file).
    void SetName(const std::string& fileName);
    // Create (truncate) for writing / open existing for reading. No effect
    // unless Closed; on failure State stays Closed and EInOutError propagates.
    void OpenWrite(platform::CreateMode mode = platform::CreateMode::Replace);
    void OpenRead();
    // Opens bytes [offset, offset + size) of file for reading, as if they
    // were a file of their own: Position, Size and Eof count from offset, and
    // the end of the part is the end of the file. file is the caller's and
    // stays open while it is read; it is read at explicit offsets
    // (THandleFile::ReadAt), so its own position is not used (nor kept). The
    // object's name names it in errors. A file shorter than the part reads
    // as ending early.
    void OpenRead(const platform::THandleFile& file, std::int64_t offset, std::int64_t size);
    // Flushes when Writing and Dirty, then closes. On failure State (and,
    // after a failed flush, the buffered bytes) stay as they were; code 103
    // when the file is not open.
    void Close();
    // Writes the buffered bytes with one write; on failure Count and Dirty
    // are kept. Outside Writing it raises I/O error 103.
    void Flush();
    std::int32_t Size() const;
    std::int32_t Position() const;
    bool Eof() const;
    // Reads up to n bytes straight into dest with one read (fewer only at the
    // end of the file). Above 9000 bytes the user is first shown the
    // information box "Das soll stimmen ? (Bytezahl=<n>". On an error actual
    // is 0 and the error propagates.
    void ReadBlock(void* dest, std::uint16_t n, std::uint16_t& actual);
    // While Reading: up to count bytes as ReadBlock reads them, without the
    // notice, and 64-bit, for readers that list or test volumes.
    std::size_t Read(void* dest, std::size_t count);
    // While Reading: count bytes as Read reads them, but where the read-ahead
    // holds them, without a copy: valid until the next call that reads,
    // passes over or closes. Null, and nothing read, when the read-ahead does
    // not hold them whole (a caller then reads them with Read).
    const std::uint8_t* ReadInPlace(std::size_t count);
    // While Reading: passes over count bytes; false (and nothing passed)
    // when fewer are left.
    bool Skip(std::int64_t count);
    // While Reading: Position and Size in 64 bits.
    std::int64_t ReadPosition() const;
    std::int64_t ReadSize() const { return fileSize_; }
    // Buffers n bytes; flushes first when n >= 64,000 - Count (so a block
    // that exactly fills the buffer flushes first, and the next block after a
    // full buffer flushes it, even an empty one). A block of more than 64,000
    // bytes is written straight through after the flush. Outside Writing it
    // raises I/O error 103 and buffers nothing. (64,000: the write buffer's
    // size, which the constructor may set otherwise.)
    void WriteBlock(const void* src, std::uint16_t n, std::uint16_t& actual);

    const std::string& FileName() const { return fileName_; }
    TState State() const { return state_; }
    bool Dirty() const { return dirty_; }
    std::size_t Count() const { return count_; }
    std::int32_t TotalWritten() const { return totalWritten_; }

  private:
    // Refills the read-ahead buffer at the logical position; false at the
    // end of the file.
    bool Refill();
    void DropReadAhead();
    void StartReading(const platform::THandleFile* part, std::int64_t offset, std::int64_t size);
    void MoveTo(std::int64_t position);

    std::string fileName_;
    platform::TByteFile file_;
    TState state_ = Closed;
    bool dirty_ = false;
    // The write buffer (made by OpenWrite; readers need none), bufferSize_
    // bytes from a page boundary.
    TPageBuffer buffer_;
    std::size_t bufferSize_;
    std::size_t count_ = 0;
    std::int32_t totalWritten_ = 0;
    // Read-ahead, only while Reading: bytes [readStart_, readEnd_) of
    // readAhead_ are the file's next bytes; filePosition_ is where the next
    // read from the file starts (just behind them) and fileSize_ the size the
    // operating system last reported (for a part: the part's size).
    TPageBuffer readAhead_;
    std::size_t readStart_ = 0;
    std::size_t readEnd_ = 0;
    std::int64_t filePosition_ = 0;
    std::int64_t fileSize_ = 0;
    // The open file whose part is read (null: file_ is read), and where the
    // part begins in it.
    const platform::THandleFile* part_ = nullptr;
    std::int64_t partOffset_ = 0;
};

} // namespace telbrix
