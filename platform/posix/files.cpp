// The file layer's calls on POSIX (file_calls.h): opens over file
// descriptors, the transfers, seeks and closes, and the table of them.
//
// Windows behaviour that callers rely on and POSIX does not give by itself:
//   - The read-only attribute is "no write bits". Opening such a file for
//     writing fails with code 5 even for root, because the mode is checked
//     here before anything is written or truncated.
//   - Share modes become flock() advisory locks: a handle file that denies
//     others everything holds LOCK_EX, one that lets others only read holds
//     LOCK_SH (handlefile.cpp). Byte and text files share everything and
//     only probe for a conflicting lock (a reader probes LOCK_SH, a writer
//     LOCK_EX), which fails the open with code 32.
//   - Every descriptor is opened with O_CLOEXEC, so started programs inherit
//     none of them.
#include "platform/errors.h"
#include "platform/file_calls.h"
#include "platform/paths.h"
#include "posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telbrix::platform {
namespace {

using posix::ErrnoStatus;

bool IsReadOnlyMode(mode_t mode) {
    return (mode & 0222) == 0;
}

// 0 when nobody holds a lock that forbids our access, else the errno of the
// conflict. File systems without flock() count as free.
int ProbeLock(int fd, bool write) {
    if (::flock(fd, (write ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0)
        return errno == EWOULDBLOCK ? errno : 0;
    ::flock(fd, LOCK_UN);
    return 0;
}

// A status that closes fd on the way out of a failed open.
TIoStatus Refuse(int fd, TIoStatus status) {
    ::close(fd);
    return status;
}

// Checks an existing file opened for writing: no directory, not read-only,
// not locked against writers.
TIoStatus CheckWritable(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return ErrnoStatus(errno);
    if (S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && IsReadOnlyMode(st.st_mode)))
        return {ioAccessDenied, {}};
    if (int err = ProbeLock(fd, true)) return ErrnoStatus(err);
    return {};
}

// Creates a file that is not there; EEXIST when someone else created it
// meanwhile.
int CreateNew(const std::string& host, int flags) {
    const int fd = ::open(host.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) posix::Blocking(fd);
    return fd;
}

// Opens what stands under host for rewriting: an existing file (checked and
// truncated) or a new one.
TIoStatus RewriteExisting(const std::string& host, int base, CreateMode mode, int& out) {
    for (int attempt = 0;; ++attempt) {
        int fd = ::open(host.c_str(), base);
        if (fd < 0 && errno == ENOENT) {
            // Not there: create it, but never take over a file that someone
            // else created meanwhile without looking at it first.
            fd = CreateNew(host, base);
            if (fd >= 0) {
                out = fd;
                return {};
            }
            if (errno != EEXIST) return ErrnoStatus(errno, host);
            if (attempt < 3) continue;
            // A dangling link that the user named: create its target.
            if (mode != CreateMode::Replace) return ErrnoStatus(EEXIST, host);
            fd = ::open(host.c_str(), base | O_CREAT, 0666);
        }
        if (fd < 0) return ErrnoStatus(errno, host);
        posix::Blocking(fd);
        if (TIoStatus status = CheckWritable(fd); status.Failed())
            return Refuse(fd, std::move(status));
        struct stat st {};
        if (mode == CreateMode::ReplaceNoFollow &&
            (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            // A FIFO or device planted where a file is to be written.
            return Refuse(fd, {ioAccessDenied, {}});
        }
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0)
            return Refuse(fd, ErrnoStatus(errno, host));
        out = fd;
        return {};
    }
}

TIoStatus OpenRewrite(const std::string& name, CreateMode mode, TFileHandle& file) {
    const auto host = HostPath(name);
    if (!host) return {ioPathNotFound, {}}; // an unmapped drive
    // O_NONBLOCK: opening a FIFO or device never waits (for a regular file
    // it changes nothing, and it is cleared before the descriptor is used).
    const int base =
        O_RDWR | O_CLOEXEC | (mode == CreateMode::Replace ? 0 : O_NOFOLLOW | O_NONBLOCK);
    int fd = -1;
    if (mode == CreateMode::Exclusive) {
        fd = CreateNew(*host, base);
        if (fd < 0) return ErrnoStatus(errno, *host);
    } else if (TIoStatus status = RewriteExisting(*host, base, mode, fd); status.Failed()) {
        return status;
    }
    file = posix::AdoptFd(fd);
    return {};
}

TIoStatus OpenExisting(const std::string& name, bool write, OpenKind kind, TFileHandle& file) {
    const auto host = HostPath(name);
    if (!host) return {ioPathNotFound, {}};
    const int fd = ::open(host->c_str(), (write ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return ErrnoStatus(errno, *host);
    posix::Blocking(fd);
    if (write) {
        if (TIoStatus status = CheckWritable(fd); status.Failed())
            return Refuse(fd, std::move(status));
    } else {
        struct stat st {};
        if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) ||
            (kind == OpenKind::RegularFile && !S_ISREG(st.st_mode)))
            return Refuse(fd, {ioAccessDenied, {}});
        if (int err = ProbeLock(fd, false)) return Refuse(fd, ErrnoStatus(err));
    }
    file = posix::AdoptFd(fd);
    return {};
}

TIoStatus Read(detail::NativeFile& file, const std::string&, void* dest, std::size_t count,
               std::size_t& done) {
    for (;;) {
        const ssize_t n = ::read(file.fd, dest, count);
        if (n >= 0) {
            done = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return ErrnoStatus(errno);
    }
}

TIoStatus ReadAt(detail::NativeFile& file, const std::string&, std::int64_t offset, void* dest,
                 std::size_t count, std::size_t& done) {
    for (;;) {
        const ssize_t n = ::pread(file.fd, dest, count, static_cast<off_t>(offset));
        if (n >= 0) {
            done = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return ErrnoStatus(errno);
    }
}

TIoStatus Write(detail::NativeFile& file, const std::string&, const void* src, std::size_t count,
                std::size_t& done) {
    for (;;) {
        const ssize_t n = ::write(file.fd, src, count);
        if (n >= 0) {
            done = static_cast<std::size_t>(n);
            return {};
        }
        if (errno != EINTR) return ErrnoStatus(errno);
    }
}

TIoStatus Seek(detail::NativeFile& file, const std::string&, std::int64_t offset, SeekOrigin origin,
               std::int64_t& position) {
    const int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                       : origin == SeekOrigin::Current ? SEEK_CUR
                                                       : SEEK_END;
    const off_t pos = ::lseek(file.fd, static_cast<off_t>(offset), whence);
    if (pos < 0) return ErrnoStatus(errno);
    position = pos;
    return {};
}

TIoStatus Size(detail::NativeFile& file, const std::string&, std::int64_t& size) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return ErrnoStatus(errno);
    size = st.st_size;
    return {};
}

TIoStatus Close(TFileHandle& file, const std::string&) {
    const int fd = posix::ReleaseFd(file); // gone even when close() reports an error
    if (::close(fd) != 0 && errno != EINTR) return ErrnoStatus(errno);
    return {};
}

const TFileCalls systemCalls = {
    OpenRewrite,
    OpenExisting,
    posix::OpenHandle,
    posix::OpenOwnProgram,
    Read,
    ReadAt,
    Write,
    Seek,
    Size,
    Close,
    posix::CopyInSystem,
    posix::GetFileTimes,
    posix::SetFileTimes,
};

} // namespace

const TFileCalls& SystemFileCalls() {
    return systemCalls;
}

} // namespace telbrix::platform
