// The handle file's own calls on POSIX: opening with Windows access and share
// modes (as flock() locks, see files.cpp) and the file times.
#include "../src/internal.h"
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

bool posix::OpenHandle(const std::string& host, unsigned access, unsigned share,
                       TFileHandle& file) {
    const bool read = access & THandleFile::AccessRead;
    const bool write = access & THandleFile::AccessWrite;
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
    const bool shareRead = share & THandleFile::ShareRead;
    const bool shareWrite = share & THandleFile::ShareWrite;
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
    Blocking(fd);
    file = AdoptFd(fd);
    return true;
}

// The link names the file the process was started from, whatever its path
// holds; no name is turned into Windows-1252 and back on the way.
bool posix::OpenOwnProgram(TFileHandle& file) {
    return OpenHandle("/proc/self/exe", THandleFile::AccessRead, THandleFile::ShareRead, file);
}

bool posix::GetFileTimes(detail::NativeFile& file, std::uint64_t* creation,
                         std::uint64_t* lastAccess, std::uint64_t* lastWrite) {
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return false;
    std::uint64_t access = 0, write = 0, birth = 0;
    if (!ToFileTime(st.st_atim, access) || !ToFileTime(st.st_mtim, write)) return false;
    birth = write;
#ifdef STATX_BTIME
    struct statx sx {};
    if (::statx(file.fd, "", AT_EMPTY_PATH, STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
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

bool posix::SetFileTimes(detail::NativeFile& file, const std::uint64_t*,
                         const std::uint64_t* lastAccess, const std::uint64_t* lastWrite) {
    // The creation time cannot be set on POSIX file systems; it is skipped.
    if (!lastAccess && !lastWrite) return true;
    struct timespec times[2] = {FromFileTime(lastAccess), FromFileTime(lastWrite)};
    return ::futimens(file.fd, times) == 0;
}

} // namespace telbrix::platform
