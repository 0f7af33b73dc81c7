// The file layer on POSIX: byte, text and handle files over file descriptors.
//
// Windows behaviour that callers rely on and POSIX does not give by itself:
//   - The read-only attribute is "no write bits". Opening such a file for
//     writing fails with code 5 even for root, because the mode is checked
//     here before anything is written or truncated.
//   - Share modes become flock() advisory locks: a handle file that denies
//     others everything holds LOCK_EX, one that lets others only read holds
//     LOCK_SH. Byte and text files share everything and only probe for a
//     conflicting lock (a reader probes LOCK_SH, a writer LOCK_EX), which
//     fails the open with code 32.
//   - Every descriptor is opened with O_CLOEXEC, so started programs inherit
//     none of them.
#include "platform/files.h"

#include "../src/internal.h"
#include "platform/errors.h"
#include "platform/paths.h"
#include "posix_io.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telbrix::platform {
namespace {

using posix::ThrowErrno;

bool IsReadOnlyMode(mode_t mode) {
    return (mode & 0222) == 0;
}

// Host path of a name for an open; an unmapped drive is "path not found".
std::string HostForOpen(const std::string& name) {
    auto host = HostPath(name);
    if (!host) throw EInOutError(ioPathNotFound, name);
    return *host;
}

// 0 when nobody holds a lock that forbids our access, else the errno of the
// conflict. File systems without flock() count as free.
int ProbeLock(int fd, bool write) {
    if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? errno : 0;
    ::flock(fd, LOCK_UN);
    return 0;
}

void CloseQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Checks an existing file opened for writing: no directory, not read-only,
// not locked against writers. Closes fd and raises on failure.
void CheckWritable(int& fd, const std::string& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        CloseQuietly(fd);
        ThrowErrno(err, name);
    }
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode))) {
        CloseQuietly(fd);
        throw EInOutError(ioAccessDenied, name);
    }
    if (int err = ProbeLock(fd, true)) {
        CloseQuietly(fd);
        ThrowErrno(err, name);
    }
}

// Clears O_NONBLOCK once an open has not waited: the descriptor reads and
// writes as an ordinary one.
void Blocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK)) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

// Creates or truncates a file for reading and writing; returns the
// descriptor or raises EInOutError naming `name`.
int OpenForRewrite(const std::string& name, CreateMode mode) {
    const std::string host = HostForOpen(name);
    // O_NONBLOCK: opening a FIFO or device never waits (for a regular file
    // it changes nothing, and it is cleared before the descriptor is used).
    const int base =
        O_RDWR | O_CLOEXEC | (mode == CreateMode::Replace ? 0 : O_NOFOLLOW | O_NONBLOCK);
    if (mode == CreateMode::Exclusive) {
        int fd = ::open(host.c_str(), base | O_CREAT | O_EXCL, 0666);
        if (fd < 0) ThrowErrno(errno, name, host);
        Blocking(fd);
        return fd;
    }
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(host.c_str(), base);
        if (fd < 0 && errno == ENOENT) {
            // Not there: create it, but never take over a file that someone
            // else created meanwhile without looking at it first.
            fd = ::open(host.c_str(), base | O_CREAT | O_EXCL, 0666);
            if (fd >= 0) {
                Blocking(fd);
                return fd;
            }
            if (errno != EEXIST) ThrowErrno(errno, name, host);
            if (attempt < 3) continue;
            // A dangling link that the user named: create its target.
            if (mode != CreateMode::Replace) ThrowErrno(EEXIST, name, host);
            fd = ::open(host.c_str(), base | O_CREAT, 0666);
        }
        if (fd < 0) ThrowErrno(errno, name, host);
        Blocking(fd);
        CheckWritable(fd, name);
        struct stat st {};
        if (mode == CreateMode::ReplaceNoFollow &&
            (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            // A FIFO or device planted where a file is to be written.
            CloseQuietly(fd);
            throw EInOutError(ioAccessDenied, name);
        }
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) {
            int err = errno;
            CloseQuietly(fd);
            ThrowErrno(err, name, host);
        }
        return fd;
    }
}

// Opens an existing file for reading, or for reading and writing. The open
// never waits (a FIFO without a writer reads as empty).
int OpenExisting(const std::string& name, bool write, OpenKind kind = OpenKind::AnyFile) {
    const std::string host = HostForOpen(name);
    int fd = ::open(host.c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) ThrowErrno(errno, name, host);
    Blocking(fd);
    if (write) {
        CheckWritable(fd, name);
        return fd;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
        (kind == OpenKind::RegularFile && !S_ISREG(st.st_mode))) {
        CloseQuietly(fd);
        throw EInOutError(ioAccessDenied, name);
    }
    if (int err = ProbeLock(fd, false)) {
        CloseQuietly(fd);
        ThrowErrno(err, name);
    }
    return fd;
}

// Writes all bytes; a write that stores fewer (or none) is code 101.
void WriteAll(int fd, const void* src, std::size_t count, const std::string& name) {
    const char* p = static_cast<const char*>(src);
    while (count > 0) {
        ssize_t n = ::write(fd, p, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, name);
        }
        if (n == 0) throw EInOutError(ioDiskFull, name);
        p += n;
        count -= static_cast<std::size_t>(n);
    }
}

} // namespace

// --- TByteFile --------------------------------------------------------------

TByteFile::~TByteFile() {
    handle_.reset();
}

void TByteFile::Assign(const std::string& name) {
    handle_.reset();
    name_ = name;
    assigned_ = true;
}

void TByteFile::Rewrite(CreateMode mode) {
    if (!assigned_ || name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = posix::AdoptFd(OpenForRewrite(name_, mode));
}

void TByteFile::Reset(OpenKind kind) {
    if (!assigned_ || name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = posix::AdoptFd(OpenExisting(name_, false, kind));
}

void TByteFile::ResetReadWrite() {
    if (!assigned_ || name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = posix::AdoptFd(OpenExisting(name_, true));
}

std::size_t TByteFile::BlockRead(void* dest, std::size_t count) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    char* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        ssize_t n = ::read(posix::FdOf(handle_), p + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            ThrowErrno(errno, name_);
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return total;
}

void TByteFile::BlockWrite(const void* src, std::size_t count) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    WriteAll(posix::FdOf(handle_), src, count, name_);
}

std::int64_t TByteFile::Size() const {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    struct stat st {};
    if (::fstat(posix::FdOf(handle_), &st) != 0) ThrowErrno(errno, name_);
    return st.st_size;
}

std::int64_t TByteFile::Position() const {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    off_t pos = ::lseek(posix::FdOf(handle_), 0, SEEK_CUR);
    if (pos < 0) ThrowErrno(errno, name_);
    return pos;
}

void TByteFile::Seek(std::int64_t position) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    if (::lseek(posix::FdOf(handle_), static_cast<off_t>(position), SEEK_SET) < 0) ThrowErrno(errno, name_);
}

bool TByteFile::Eof() const {
    return Position() >= Size();
}

void TByteFile::Close() {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    const int fd = posix::ReleaseFd(handle_); // gone even when close() reports an error
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, name_);
}

// --- TTextFile --------------------------------------------------------------

TTextFile::~TTextFile() {
    handle_.reset();
}

int TTextFile::Append() {
    if (name_.empty()) return ioFileNotAssigned;
    handle_.reset();
    try {
        handle_ = posix::AdoptFd(OpenExisting(name_, true));
    } catch (const EInOutError& e) {
        return e.ErrorCode();
    }
    if (::lseek(posix::FdOf(handle_), 0, SEEK_END) < 0) {
        int code = posix::IoCodeFromErrno(errno);
        handle_.reset();
        return code;
    }
    return 0;
}

void TTextFile::Rewrite() {
    if (name_.empty()) throw EInOutError(ioFileNotAssigned, name_);
    handle_.reset();
    handle_ = posix::AdoptFd(OpenForRewrite(name_, CreateMode::Replace));
}

void TTextFile::WriteLn(const std::string& text) {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    std::string line = text + "\r\n";
    WriteAll(posix::FdOf(handle_), line.data(), line.size(), name_);
}

void TTextFile::Close() {
    if (!handle_) throw EInOutError(ioFileNotOpen, name_);
    const int fd = posix::ReleaseFd(handle_);
    if (::close(fd) != 0 && errno != EINTR) ThrowErrno(errno, name_);
}

} // namespace telbrix::platform
