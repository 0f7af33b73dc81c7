// THandleFile: a descriptor with Windows access and share modes, reporting by
// results. Share modes map to flock() locks (see files.cpp).
#include "../src/internal.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "posix_io.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace telbrix::platform {
namespace {

bool ToFileTime(const struct timespec& ts, std::uint64_t& out) {
    return detail::UnixToFileTime(ts.tv_sec, ts.tv_nsec, out);
}

struct timespec FromFileTime(const std::uint64_t* ft) {
    struct timespec ts {};
    if (!ft) {
        ts.tv_nsec = UTIME_OMIT;
        return ts;
    }
    std::int64_t sec, nsec;
    detail::FileTimeToUnix(*ft, sec, nsec);
    ts.tv_sec = static_cast<time_t>(sec);
    ts.tv_nsec = static_cast<long>(nsec);
    return ts;
}

} // namespace

THandleFile::~THandleFile() {
    Close();
}

bool THandleFile::Open(const std::string& name, unsigned access, unsigned share) {
    Close();
    auto host = HostPath(name);
    if (!host || host->empty()) return false;
    return OpenHost(*host, access, share);
}

bool THandleFile::OpenOwnProgram() {
    Close();
    // The link names the file the process was started from, whatever its
    // path holds; no name is turned into Windows-1252 and back on the way.
    return OpenHost("/proc/self/exe", AccessRead, ShareRead);
}

bool THandleFile::OpenHost(const std::string& host, unsigned access, unsigned share) {
    const bool read = access & AccessRead;
    const bool write = access & AccessWrite;
    // O_NONBLOCK: a FIFO or device planted under the name is refused below
    // instead of making the open wait for a partner.
    int flags = (write ? (read ? O_RDWR : O_WRONLY) : O_RDONLY) | O_CLOEXEC | O_NONBLOCK;
    int fd = ::open(host.c_str(), flags);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        (write && S_ISREG(st.st_mode) && (st.st_mode & 0222) == 0)) {
        ::close(fd);
        return false;
    }
    // Denying others everything (or reading) holds an exclusive lock; letting
    // them only read holds a shared one; sharing both holds nothing but must
    // not break a lock that denies our own access.
    const bool shareRead = share & ShareRead;
    const bool shareWrite = share & ShareWrite;
    int lock = 0;
    bool keep = true;
    if (!shareRead)
        lock = LOCK_EX;
    else if (!shareWrite)
        lock = LOCK_SH;
    else {
        lock = write ? LOCK_EX : LOCK_SH;
        keep = false;
    }
    if (::flock(fd, lock | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            return false;
        }
    } else if (!keep) {
        ::flock(fd, LOCK_UN);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    handle_ = posix::AdoptFd(fd);
    return true;
}

std::int64_t THandleFile::Seek(std::int64_t offset, SeekOrigin origin) {
    if (!handle_) return -1;
    int whence = origin == SeekOrigin::Begin     ? SEEK_SET
                 : origin == SeekOrigin::Current ? SEEK_CUR
                                                 : SEEK_END;
    off_t pos = ::lseek(posix::FdOf(handle_), static_cast<off_t>(offset), whence);
    return pos < 0 ? -1 : static_cast<std::int64_t>(pos);
}

std::int64_t THandleFile::Read(void* dest, std::size_t count) {
    if (!handle_) return -1;
    char* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        ssize_t n = ::read(posix::FdOf(handle_), p + total, count - total);
        if (n < 0) {
            if (errno == EINTR) continue;
            return total > 0 ? static_cast<std::int64_t>(total) : -1;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(total);
}

std::int64_t THandleFile::ReadAt(std::int64_t offset, void* dest, std::size_t count) const {
    if (!handle_ || offset < 0) return -1;
    char* p = static_cast<char*>(dest);
    std::size_t total = 0;
    while (total < count) {
        const ssize_t n = ::pread(posix::FdOf(handle_), p + total, count - total,
                                  static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
        if (n < 0) {
            if (errno == EINTR) continue;
            return total > 0 ? static_cast<std::int64_t>(total) : -1;
        }
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
    }
    return static_cast<std::int64_t>(total);
}

std::int64_t THandleFile::Size() const {
    struct stat st {};
    if (!handle_ || ::fstat(posix::FdOf(handle_), &st) != 0) return -1;
    return st.st_size;
}

bool THandleFile::GetFileTime(std::uint64_t* creation, std::uint64_t* lastAccess,
                              std::uint64_t* lastWrite) const {
    struct stat st {};
    if (!handle_ || ::fstat(posix::FdOf(handle_), &st) != 0) return false;
    std::uint64_t access = 0, write = 0, birth = 0;
    if (!ToFileTime(st.st_atim, access) || !ToFileTime(st.st_mtim, write)) return false;
    birth = write;
#ifdef STATX_BTIME
    struct statx sx {};
    if (::statx(posix::FdOf(handle_), "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        struct timespec ts {};
        ts.tv_sec = sx.stx_btime.tv_sec;
        ts.tv_nsec = sx.stx_btime.tv_nsec;
        if (!ToFileTime(ts, birth)) birth = write;
    }
#endif
    if (creation) *creation = birth;
    if (lastAccess) *lastAccess = access;
    if (lastWrite) *lastWrite = write;
    return true;
}

bool THandleFile::SetFileTime(const std::uint64_t*, const std::uint64_t* lastAccess,
                              const std::uint64_t* lastWrite) {
    // The creation time cannot be set on POSIX file systems; it is skipped.
    if (!handle_) return false;
    if (!lastAccess && !lastWrite) return true;
    struct timespec times[2] = {FromFileTime(lastAccess), FromFileTime(lastWrite)};
    return ::futimens(posix::FdOf(handle_), times) == 0;
}

void THandleFile::Close() {
    handle_.reset();
}

} // namespace telbrix::platform
