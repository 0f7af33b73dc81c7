// TGrowingFile: a file that one thread writes from its start while other
// threads already read it. The size it will have is known before the writer
// begins; a reader asks for the bytes it is about to read and waits until
// the writer has written them or has ended. A writer that fails hands its
// error to every reader that asks for a byte it never wrote.
#pragma once

#include "platform/thread.h"

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

namespace telbrix {

class TGrowingFile {
  public:
    // path: the file's name (Windows form); finalSize: its size once the
    // writer is done.
    TGrowingFile(std::string path, std::int64_t finalSize)
        : path_(std::move(path)), finalSize_(finalSize) {}
    TGrowingFile(const TGrowingFile&) = delete;
    TGrowingFile& operator=(const TGrowingFile&) = delete;

    const std::string& Path() const { return path_; }
    std::int64_t FinalSize() const { return finalSize_; }

    // --- The writer ------------------------------------------------------
    // Bytes [0, written) are in the file now.
    void Advance(std::int64_t written);
    // The writer has ended: with error null after its last byte, otherwise
    // with that error (the bytes written before it stay readable).
    void Finish(std::exception_ptr error = nullptr);

    // --- Readers -----------------------------------------------------------
    // Waits until bytes [0, min(end, FinalSize())) are written or the writer
    // has ended, and returns how many bytes are written then. Raises the
    // writer's error when it failed before reaching that far. A writer that
    // ended without an error and without its last bytes leaves the reader
    // with fewer bytes than it asked for, as at the end of a shorter file.
    std::int64_t Await(std::int64_t end);
    // Bytes written so far.
    std::int64_t Written() const { return written_.load(std::memory_order_acquire); }

  private:
    const std::string path_;
    const std::int64_t finalSize_;
    std::atomic<std::int64_t> written_{0};
    platform::TMutex mutex_;
    platform::TConditionVariable advanced_;
    bool ended_ = false;
    std::exception_ptr error_;
};

// growing when it is the file that path names (told by what the file is,
// not by how its name is spelt), null otherwise or when growing is null.
TGrowingFile* GrowingFileAt(TGrowingFile* growing, const std::string& path);

} // namespace telbrix
