// The standard text streams over the file descriptors 0, 1 and 2.
#include "platform/text_stream.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace telbrix::platform {

namespace {

constexpr std::size_t StreamBufferSize = 4096;

// Writes everything to fd; false when a write fails.
bool WriteAll(int fd, const char* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Writes through a buffer to a descriptor. A failed write drops the output
// (as the library's streams do). unbuffered passes every write on at once;
// before it writes, the tied output is flushed.
class FdOut : public TextOut {
  public:
    FdOut(int fd, bool unbuffered, TextOut* tied) : fd_(fd), unbuffered_(unbuffered), tied_(tied) {}
    ~FdOut() override { DoFlush(); }
    FdOut(const FdOut&) = delete;
    FdOut& operator=(const FdOut&) = delete;

  protected:
    void Write(const char* text, std::size_t size) override {
        if (tied_ != nullptr) tied_->Flush();
        if (size > StreamBufferSize - used_) {
            DoFlush();
            if (size >= StreamBufferSize) {
                WriteAll(fd_, text, size);
                return;
            }
        }
        std::memcpy(buffer_ + used_, text, size);
        used_ += size;
        if (unbuffered_) DoFlush();
    }

    void DoFlush() override {
        if (used_ > 0) WriteAll(fd_, buffer_, used_);
        used_ = 0;
    }

  private:
    int fd_;
    bool unbuffered_;
    TextOut* tied_;
    std::size_t used_ = 0;
    char buffer_[StreamBufferSize];
};

// Reads lines from a descriptor through a buffer. The end of the input (or a
// failure) ends one ReadLine; the next one reads again (a terminal gives
// more input after Ctrl-D).
class FdIn : public TextIn {
  public:
    FdIn(int fd, TextOut* tied) : fd_(fd), tied_(tied) {}

    bool ReadLine(std::string& line) override {
        if (tied_ != nullptr) tied_->Flush();
        line.clear();
        bool any = false;
        for (;;) {
            if (next_ == end_) {
                ssize_t n;
                do {
                    n = ::read(fd_, buffer_, StreamBufferSize);
                } while (n < 0 && errno == EINTR);
                if (n <= 0) return any;
                next_ = 0;
                end_ = static_cast<std::size_t>(n);
            }
            const void* found = std::memchr(buffer_ + next_, '\n', end_ - next_);
            const std::size_t stop =
                found != nullptr ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_)
                                 : end_;
            line.append(buffer_ + next_, stop - next_);
            any = true;
            if (found != nullptr) {
                next_ = stop + 1;
                return true;
            }
            next_ = end_;
        }
    }

  private:
    int fd_;
    TextOut* tied_;
    std::size_t next_ = 0;
    std::size_t end_ = 0;
    char buffer_[StreamBufferSize];
};

} // namespace

// On a terminal every write is shown at once; into a file or a pipe output
// is gathered until a flush.
TextOut& StandardOutput() {
    static FdOut stream(1, ::isatty(1) == 1, nullptr);
    return stream;
}

// Unbuffered, and what was written to the output comes first.
TextOut& StandardError() {
    static FdOut stream(2, true, &StandardOutput());
    return stream;
}

// Reading first shows what was written, as a prompt must be seen before the
// answer is typed.
TextIn& StandardInput() {
    static FdIn stream(0, &StandardOutput());
    return stream;
}

} // namespace telbrix::platform
