// Private helpers of the POSIX back end.
#pragma once

#include "platform/file_calls.h"
#include "platform/handle.h"

#include <string>

namespace telbrix::platform::detail {

// An open file is its descriptor; a started process its id.
struct NativeFile {
    int fd = -1;
};
struct NativeProcess {
    int pid = -1;
};

} // namespace telbrix::platform::detail

namespace telbrix::platform::posix {

// A handle that owns the descriptor fd (which must be open).
TFileHandle AdoptFd(int fd);
// The descriptor of an open handle.
inline int FdOf(const TFileHandle& handle) {
    return handle->fd;
}
// Takes the descriptor out of the handle, which is empty afterwards; the
// caller closes it (and can see what closing reports).
int ReleaseFd(TFileHandle& handle);

// Clears O_NONBLOCK once an open has not waited: the descriptor reads and
// writes as an ordinary one.
void Blocking(int fd);

// The calls of the file layer's table (file_calls.h) that live in files of
// their own: the handle file's opens and times (handlefile.cpp), the copy
// inside the kernel (copy_range.cpp).
bool OpenHandle(const std::string& host, unsigned access, unsigned share, TFileHandle& file);
bool OpenOwnProgram(TFileHandle& file);
bool GetFileTimes(detail::NativeFile& file, std::uint64_t* creation, std::uint64_t* lastAccess,
                  std::uint64_t* lastWrite);
bool SetFileTimes(detail::NativeFile& file, const std::uint64_t* creation,
                  const std::uint64_t* lastAccess, const std::uint64_t* lastWrite);
bool CopyInSystem(detail::NativeFile& from, detail::NativeFile& to, std::int64_t count,
                  std::int64_t& copied);

// The one mapping of errno values to the I/O error codes of the file layer:
//   ENOENT -> 2 (3 when the parent directory is missing, if hostPath is given)
//   ENOTDIR, ENAMETOOLONG -> 3
//   EMFILE, ENFILE -> 4
//   EACCES, EPERM, EROFS, EISDIR, ELOOP (a refused link), EEXIST (a taken
//   name), EBADF (writing a file opened for reading) -> 5
//   EBUSY, ETXTBSY (a running program), EWOULDBLOCK (a conflicting
//   lock) -> 32
//   ENOSPC, EDQUOT, EFBIG -> 101
//   EINVAL -> 87
// Any other errno value e becomes 1000 + e, which has no text of its own and
// shows as "I/O-Fehler <code>" (kept clear of the Windows codes so that, for
// example, EIO = 5 does not read as "access denied").
int IoCodeFromErrno(int err, const std::string& hostPath = std::string());

// What made an operation on hostPath fail with err, for the error's Cause():
// the missing folder, the file in the way, the folder without permission;
// empty where the code says all.
std::string CauseOfErrno(int err, const std::string& hostPath);

// The status of a call that failed with err: its code and cause.
TIoStatus ErrnoStatus(int err, const std::string& hostPath = std::string());

// Raises EInOutError with the code of err, the Windows-form name and the
// cause.
[[noreturn]] void ThrowErrno(int err, const std::string& fileName,
                             const std::string& hostPath = std::string());

// True when fd is a pipe whose reader has closed it.
bool ReaderGone(int fd);

} // namespace telbrix::platform::posix
