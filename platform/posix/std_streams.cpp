// The standard text streams over the file descriptors 0, 1 and 2.
#include "platform/text_stream.h"
#include "posix_io.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace telbrix::platform {

namespace {

constexpr std::size_t StreamBufferSize = 4096;

// Writes everything to fd; 0, or the errno of the write that failed.
int WriteAll(int fd, const char* p, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return ENOSPC;
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

// Writes through a buffer to a descriptor. The first failed write is kept
// (its errno) and ends the output: what follows is dropped, so a reader that
// has gone (EPIPE) or a full disk is not written to again and again.
// unbuffered passes every write on at once; before it writes, the tied
// output is flushed.
class FdOut : public TextOut {
  public:
    FdOut(int fd, bool unbuffered, TextOut* tied) : fd_(fd), unbuffered_(unbuffered), tied_(tied) {}
    ~FdOut() override { DoFlush(); }
    FdOut(const FdOut&) = delete;
    FdOut& operator=(const FdOut&) = delete;

    int Error() const { return error_; }

  protected:
    void Write(const char* text, std::size_t size) override {
        if (tied_ != nullptr) tied_->Flush();
        if (size > StreamBufferSize - used_) {
            DoFlush();
            if (size >= StreamBufferSize) {
                if (error_ == 0) error_ = WriteAll(fd_, text, size);
                return;
            }
        }
        std::memcpy(buffer_ + used_, text, size);
        used_ += size;
        if (unbuffered_) DoFlush();
    }

    void DoFlush() override {
        if (used_ > 0 && error_ == 0) error_ = WriteAll(fd_, buffer_, used_);
        used_ = 0;
    }

  private:
    int fd_;
    bool unbuffered_;
    TextOut* tied_;
    int error_ = 0;
    std::size_t used_ = 0;
    char buffer_[StreamBufferSize];
};

FdOut& OutputOf(int fd) {
    static FdOut output(1, ::isatty(1) == 1, nullptr);
    // Unbuffered, and what was written to the output comes first.
    static FdOut error(2, true, &output);
    return fd == 1 ? output : error;
}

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
                found != nullptr
                    ? static_cast<std::size_t>(static_cast<const char*>(found) - buffer_)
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

bool posix::ReaderGone(int fd) {
    // A pipe whose reader has closed it reports an error condition to a poll
    // for writing.
    struct pollfd p {};
    p.fd = fd;
    p.events = POLLOUT;
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) != 0;
}

// On a terminal every write is shown at once; into a file or a pipe output
// is gathered until a flush.
TextOut& StandardOutput() {
    return OutputOf(1);
}

TextOut& StandardError() {
    return OutputOf(2);
}

int StandardOutputError() {
    FdOut& output = OutputOf(1);
    output.Flush();
    const int error = output.Error();
    if (error == 0) return 0;
    if (error == EPIPE) return OutputReaderGone;
    return posix::IoCodeFromErrno(error, std::string());
}

// Reading first shows what was written, as a prompt must be seen before the
// answer is typed.
TextIn& StandardInput() {
    static FdIn stream(0, &StandardOutput());
    return stream;
}

} // namespace telbrix::platform
