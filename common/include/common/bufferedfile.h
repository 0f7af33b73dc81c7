// TBufferedFile: reads archive volumes in exact byte counts and writes
// restored files through a 64,000-byte write buffer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/files.h"

namespace telbrix {

class TBufferedFile {
public:
    enum TState : std::uint8_t { Closed = 0, Reading = 1, Writing = 2 };
    static constexpr std::uint16_t BufferSize = 64000;
    // ReadBlock asks the user to confirm reads larger than this.
    static constexpr std::uint16_t ReadNoticeLimit = 9000;

    explicit TBufferedFile(const std::string& fileName);
    // Releases the buffer; neither flushes nor closes (bytes still buffered
    // are lost), but the operating-system handle is released.
    virtual ~TBufferedFile();
    TBufferedFile(const TBufferedFile&) = delete;
    TBufferedFile& operator=(const TBufferedFile&) = delete;

    void SetName(const std::string& fileName);
    // Create (truncate) for writing / open existing for reading. No effect
    // unless Closed; on failure State stays Closed and EInOutError propagates.
    void OpenWrite(platform::CreateMode mode = platform::CreateMode::Replace);
    void OpenRead();
    void Close();
    void Flush();
    std::int32_t Size() const;
    std::int32_t Position() const;
    bool Eof() const;
    // Reads up to n bytes straight into dest. Above 9000 bytes the user is
    // first shown the information box "Das soll stimmen ? (Bytezahl=<n>".
    void ReadBlock(void* dest, std::uint16_t n, std::uint16_t& actual);
    // Buffers n bytes (n at most 64,000); flushes first when n >= 64,000 - Count.
    void WriteBlock(const void* src, std::uint16_t n, std::uint16_t& actual);

    const std::string& FileName() const { return fileName_; }
    TState State() const { return state_; }
    bool Dirty() const { return dirty_; }
    std::uint16_t Count() const { return count_; }
    std::int32_t TotalWritten() const { return totalWritten_; }

private:
    std::string fileName_;
    platform::TByteFile file_;
    TState state_ = Closed;
    bool dirty_ = false;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::uint16_t count_ = 0;
    std::int32_t totalWritten_ = 0;
};

} // namespace telbrix
