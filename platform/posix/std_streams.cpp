// Standard streams over the file descriptors 0, 1 and 2.
#include "platform/std_streams.h"

#include "posix_io.h"

#include <cerrno>
#include <poll.h>
#include <streambuf>
#include <unistd.h>

namespace telbrix::platform {

namespace {

constexpr std::size_t StreamBufferSize = 4096;

// Writes through a buffer to a descriptor. The first failed write is kept
// (its errno) and ends the output: what follows is dropped, so a reader that
// has gone (EPIPE) or a full disk is not written to again and again.
class OutputBuffer : public std::streambuf {
  public:
    explicit OutputBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + StreamBufferSize); }
    ~OutputBuffer() override { sync(); }

    int Error() const { return error_; }

  protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        const char* p = pbase();
        const char* end = pptr();
        while (p < end && error_ == 0) {
            const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(end - p));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                error_ = n < 0 ? errno : ENOSPC;
            else
                p += n;
        }
        setp(buffer_, buffer_ + StreamBufferSize);
        return error_ == 0 ? 0 : -1;
    }

  private:
    int fd_;
    int error_ = 0;
    char buffer_[StreamBufferSize];
};

OutputBuffer& OutputBufferOf(int fd) {
    static OutputBuffer output(1);
    static OutputBuffer error(2);
    return fd == 1 ? output : error;
}

// Reads a descriptor through a buffer; the end of the input (or a failure)
// ends the stream until it is cleared, after which it is read again (a
// terminal gives more input after Ctrl-D).
class InputBuffer : public std::streambuf {
  public:
    explicit InputBuffer(int fd) : fd_(fd) { setg(buffer_, buffer_, buffer_); }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        ssize_t n;
        do {
            n = ::read(fd_, buffer_, StreamBufferSize);
        } while (n < 0 && errno == EINTR);
        if (n <= 0) return traits_type::eof();
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }

  private:
    int fd_;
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

// On a terminal every output operation is shown at once; into a file or a
// pipe output is gathered until a flush.
std::ostream& StandardOutput() {
    static std::ostream stream(&OutputBufferOf(1));
    static const bool terminal = [] {
        if (::isatty(1) == 1) stream.setf(std::ios::unitbuf);
        return true;
    }();
    static_cast<void>(terminal);
    return stream;
}

std::ostream& StandardError() {
    static std::ostream stream(&OutputBufferOf(2));
    static const bool unbuffered = [] {
        // Like the library's error stream: unbuffered, and what was written
        // to the output before comes first.
        stream.setf(std::ios::unitbuf);
        stream.tie(&StandardOutput());
        return true;
    }();
    static_cast<void>(unbuffered);
    return stream;
}

int StandardOutputError() {
    StandardOutput().flush();
    const int error = OutputBufferOf(1).Error();
    if (error == 0) return 0;
    if (error == EPIPE) return OutputReaderGone;
    return posix::IoCodeFromErrno(error, std::string());
}

// Reading first shows what was written, as a prompt must be seen before the
// answer is typed.
std::istream& StandardInput() {
    static InputBuffer buffer(0);
    static std::istream stream(&buffer);
    static const bool tied = [] {
        stream.tie(&StandardOutput());
        return true;
    }();
    static_cast<void>(tied);
    return stream;
}

} // namespace telbrix::platform
