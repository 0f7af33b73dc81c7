// Copying a range of bytes between two open files inside the kernel
// (copy_file_range), with a buffered fallback where the kernel cannot.
#include "platform/errors.h"
#include "platform/files.h"
#include "posix_io.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

namespace telbrix::platform {

namespace {

constexpr std::size_t FallbackBufferSize = 1 << 20;

enum class Step { Copied, Unsupported };

// Kernel copies until count bytes are copied or the source ends. Stops with
// Unsupported (nothing of the current step copied) where the kernel cannot
// copy between these two files; the caller then copies through a buffer,
// which also tells a read failure from a write failure.
Step KernelCopy(int in, int out, std::int64_t count, std::int64_t& copied) {
    while (copied < count) {
        const auto want = static_cast<std::size_t>(count - copied);
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, want, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Step::Unsupported;
        }
        if (n == 0) {
            // The end of the source, or a file system that reports no copy
            // for files it cannot copy (some virtual ones): the buffered path
            // tells which.
            return Step::Unsupported;
        }
        copied += n;
    }
    return Step::Copied;
}

// Returns the bytes read, 0 at the end, -1 (errno set) on failure.
ssize_t ReadSome(int fd, void* dest, std::size_t count) {
    for (;;) {
        const ssize_t n = ::read(fd, dest, count);
        if (n >= 0 || errno != EINTR) return n;
    }
}

void WriteAllTo(int fd, const std::uint8_t* src, std::size_t count, const std::string& name) {
    while (count > 0) {
        const ssize_t n = ::write(fd, src, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            posix::ThrowErrno(errno, name);
        }
        if (n == 0) throw EInOutError(ioDiskFull, name);
        src += n;
        count -= static_cast<std::size_t>(n);
    }
}

// The buffered copy behind the kernel copy. readFailed reports a failed read
// (errno kept) with the bytes copied before it.
std::int64_t BufferedCopy(int in, int out, std::int64_t count, std::int64_t copied,
                          const std::string& outName, bool& readFailed, int& readErrno) {
    readFailed = false;
    std::unique_ptr<std::uint8_t[]> buffer;
    while (copied < count) {
        if (!buffer) buffer.reset(new std::uint8_t[FallbackBufferSize]);
        const auto want =
            static_cast<std::size_t>(std::min<std::int64_t>(count - copied, FallbackBufferSize));
        const ssize_t n = ReadSome(in, buffer.get(), want);
        if (n < 0) {
            readFailed = true;
            readErrno = errno;
            return copied;
        }
        if (n == 0) break;
        WriteAllTo(out, buffer.get(), static_cast<std::size_t>(n), outName);
        copied += n;
    }
    return copied;
}

std::int64_t Copy(int in, int out, std::int64_t count, const std::string& outName, bool& readFailed,
                  int& readErrno) {
    readFailed = false;
    std::int64_t copied = 0;
    if (count <= 0) return 0;
    if (KernelCopy(in, out, count, copied) == Step::Copied) return copied;
    return BufferedCopy(in, out, count, copied, outName, readFailed, readErrno);
}

} // namespace

std::int64_t CopyFileRange(TByteFile& from, TByteFile& to, std::int64_t count) {
    if (!from.handle_) throw EInOutError(ioFileNotOpen, from.name_);
    if (!to.handle_) throw EInOutError(ioFileNotOpen, to.name_);
    bool readFailed = false;
    int readErrno = 0;
    const std::int64_t copied = Copy(posix::FdOf(from.handle_), posix::FdOf(to.handle_), count, to.name_, readFailed, readErrno);
    if (readFailed) posix::ThrowErrno(readErrno, from.name_);
    return copied;
}

std::int64_t CopyFileRange(THandleFile& from, TByteFile& to, std::int64_t count) {
    if (!from.handle_) return -1;
    if (!to.handle_) throw EInOutError(ioFileNotOpen, to.name_);
    bool readFailed = false;
    int readErrno = 0;
    const std::int64_t copied = Copy(posix::FdOf(from.handle_), posix::FdOf(to.handle_), count, to.name_, readFailed, readErrno);
    if (readFailed && copied == 0) return -1;
    return copied;
}

} // namespace telbrix::platform
