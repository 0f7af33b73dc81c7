// TBufferedFile: reads archive volumes in exact byte counts and writes
// restored files through a 64,000-byte write buffer.
#pragma once

#include "common/growing_file.h"
#include "platform/files.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace telbrix {

class TBufferedFile {
  public:
    enum TState : std::uint8_t { Closed = 0, Reading = 1, Writing = 2 };
    static constexpr std::uint16_t BufferSize = 64000;
    // ReadBlock asks the user to confirm reads larger than this.
    static constexpr std::uint16_t ReadNoticeLimit = 9000;
    // Reads are served from a read-ahead buffer of this size, filled with
    // large operating-system reads; Position, Size and Eof report the file as
    // if every ReadBlock had been one read of its own.
    static constexpr std::size_t ReadAheadSize = 1 << 17;

    explicit TBufferedFile(const std::string& fileName);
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
    // growing: the file is still being written by another thread (see
    // TGrowingFile). It then reads as the complete file: Size and Eof count
    // its final size from the start, and a read waits for the writer.
    void OpenRead(TGrowingFile* growing = nullptr);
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
    // Buffers n bytes; flushes first when n >= 64,000 - Count (so a block
    // that exactly fills the buffer flushes first, and the next block after a
    // full buffer flushes it, even an empty one). A block of more than 64,000
    // bytes is written straight through after the flush. Outside Writing it
    // raises I/O error 103 and buffers nothing.
    void WriteBlock(const void* src, std::uint16_t n, std::uint16_t& actual);

    const std::string& FileName() const { return fileName_; }
    TState State() const { return state_; }
    bool Dirty() const { return dirty_; }
    std::uint16_t Count() const { return count_; }
    std::int32_t TotalWritten() const { return totalWritten_; }

  private:
    // Refills the read-ahead buffer at the logical position; false at the
    // end of the file.
    bool Refill();
    void DropReadAhead();

    std::string fileName_;
    platform::TByteFile file_;
    TState state_ = Closed;
    bool dirty_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint16_t count_ = 0;
    std::int32_t totalWritten_ = 0;
    // Read-ahead, only while Reading: bytes [readStart_, readEnd_) of
    // readAhead_ are the file's next bytes; filePosition_ is the operating
    // system's position (just behind them) and fileSize_ the size it last
    // reported.
    std::unique_ptr<std::uint8_t[]> readAhead_;
    std::size_t readStart_ = 0;
    std::size_t readEnd_ = 0;
    std::int64_t filePosition_ = 0;
    std::int64_t fileSize_ = 0;
    TGrowingFile* growing_ = nullptr; // the writer's, while Reading
};

} // namespace telbrix
