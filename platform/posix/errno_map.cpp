/*
 * Turns an errno value into the I/O code that the callers of the file layer expect, and where
 * possible into a sentence that names the folder or file at fault. ErrnoStatus returns the two
 * together and ThrowErrno throws them. Both parts look at the file system again after the failure,
 * so they describe its state at that moment. They work from the err argument and not from errno,
 * which their own stat calls may change.
 */
#include "platform/errors.h"
#include "platform/paths.h"
#include "posix_io.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace telbrix::platform::posix {
namespace {

// True when the directory that would hold hostPath does not exist.
bool ParentMissing(const std::string& hostPath) {
    // Trailing slashes go first, so that for "/a/b/" the folder looked at is "/a" and not "/a/b".
    // A parent that is a file, or that stat cannot reach, counts as missing too.
    std::string path = hostPath;
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false; // relative name in the current directory
    std::string parent = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st {};
    return ::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode);
}

// A host path inside a message, which is Windows-1252 like the file names
// beside it.
std::string PathInMessage(const std::string& hostPath) {
    return Utf8ToCp1252(hostPath);
}

// The folder that holds hostPath ("/" for a name at the root).
std::string ParentOf(std::string path) {
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace

int IoCodeFromErrno(int err, const std::string& hostPath) {
    switch (err) {
    case ENOENT:
        // Without a path the two cases cannot be told apart, and the file counts as the missing
        // part.
        return !hostPath.empty() && ParentMissing(hostPath) ? ioPathNotFound : ioFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
        return ioPathNotFound;
    case EMFILE:
    case ENFILE:
        return ioTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
    case EEXIST:
    case EBADF:
        return ioAccessDenied;
    case EBUSY:
    case ETXTBSY:
    // A lock conflict found by ProbeLock in files.cpp arrives here.
    case EWOULDBLOCK:
        return ioSharingViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ioDiskFull;
    case EINVAL:
        return 87;
    default:
        // Moved up by 1000 so that a raw errno cannot pass for one of the codes above: EIO, 5 on
        // Linux, becomes 1005.
        return 1000 + err;
    }
}

std::string CauseOfErrno(int err, const std::string& hostPath) {
    if (hostPath.empty() || hostPath[0] != '/') return {};
    switch (err) {
    case ENOENT:
    case ENOTDIR: {
        // The nearest existing ancestor tells it: a file in the way of a
        // folder, or the topmost folder that is missing.
        std::string missing;
        std::string path = ParentOf(hostPath);
        struct stat st {};
        // For "/a/b/c/d.txt" with only "/a" present, the walk fails at "/a/b/c" and "/a/b" and
        // stops at "/a", leaving "/a/b" in missing. ParentOf("/") is "/" again, so the check for
        // it is what ends the loop when even the root cannot be read.
        while (::stat(path.c_str(), &st) != 0) {
            missing = path;
            if (path == "/") return {};
            path = ParentOf(path);
        }
        if (!S_ISDIR(st.st_mode)) return PathInMessage(path) + " is a file, not a folder";
        // The parent folder exists, so only the file itself is absent, which the code already
        // says.
        if (missing.empty()) return {};
        if (::access(path.c_str(), W_OK | X_OK) != 0)
            return "the folder " + PathInMessage(missing) +
                   " does not exist, and there is no permission "
                   "to create it in " +
                   PathInMessage(path);
        return "the folder " + PathInMessage(missing) + " does not exist";
    }
    case EACCES:
    case EPERM: {
        struct stat st {};
        // A path that stat can reach is itself what refuses; otherwise the folder that would hold
        // it is named.
        if (::stat(hostPath.c_str(), &st) == 0)
            return "no permission for " + PathInMessage(hostPath);
        return "no permission to create it in " + PathInMessage(ParentOf(hostPath));
    }
    case EROFS:
        return "the file system is read-only";
    case EISDIR:
        return PathInMessage(hostPath) + " is a folder";
    case ELOOP:
        return "a symbolic link is in the way";
    default:
        return {};
    }
}

TIoStatus ErrnoStatus(int err, const std::string& hostPath) {
    return {IoCodeFromErrno(err, hostPath), CauseOfErrno(err, hostPath)};
}

void ThrowErrno(int err, const std::string& fileName, const std::string& hostPath) {
    throw EInOutError(IoCodeFromErrno(err, hostPath), fileName, CauseOfErrno(err, hostPath));
}

} // namespace telbrix::platform::posix
